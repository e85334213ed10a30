#!/bin/sh
# The module's dynamic symbol table defines VEC2BMP and nothing else.
set -eu
symbols=$(nm -D --defined-only "$1" | awk '{print $NF}')
echo "defined dynamic symbols: $symbols"
[ "$symbols" = "VEC2BMP" ]
