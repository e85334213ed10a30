#!/bin/sh
# Installs the build into a fresh prefix, checks the layout, and builds the
# example consumer against it, through find_package and through pkg-config;
# both builds and the installed CLI must produce the expected pictures.
# usage: test_installed_package.sh CMAKE CXX BUILD_DIR SOURCE_DIR WORK_DIR LIBDIR GENERATOR
set -eu
cmake=$1 cxx=$2 build=$3 src=$4 work=$5 libdir=$6 generator=$7
prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work/cmake-out" "$work/pc-out" "$work/cli-out"

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"

failures=0
for f in bin/vec2bmp bin/tamrik-bmp "$libdir/tamrik/libTamrikBMPVector.so" "$libdir/libtamrik_bmp.a" \
    include/tamrik/bmp.h include/tamrik/vec2bmp.h "$libdir/cmake/TamrikBMP/TamrikBMPConfig.cmake" \
    "$libdir/cmake/TamrikBMP/TamrikBMPConfigVersion.cmake" "$libdir/pkgconfig/tamrik-bmp.pc" \
    share/doc/TamrikBMPVector/LICENSE; do
    [ -f "$prefix/$f" ] || { echo "FAIL: not installed: $f"; failures=$((failures + 1)); }
done
# The include tree is exactly the public headers: every one of include/tamrik
# (version.h made from its .h.in), and nothing else (no internal header, no
# source file).
expected=$(cd "$src/include" && find . -type f | sed 's/\.h\.in$/.h/' | sort)
installed=$(cd "$prefix/include" && find . -type f | sort)
if [ "$expected" != "$installed" ]; then
    echo "FAIL: the installed headers differ from include/tamrik:"
    printf '%s\n' "$expected" >"$work/expected-headers"
    printf '%s\n' "$installed" >"$work/installed-headers"
    diff "$work/expected-headers" "$work/installed-headers" || true
    failures=$((failures + 1))
fi

# find_package(TamrikBMP) with the imported targets.
"$cmake" -S "$src/examples/consumer" -B "$work/consumer" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >"$work/consumer-configure.log"
"$cmake" --build "$work/consumer" >"$work/consumer-build.log"
"$work/consumer/consumer" "$src/examples/signature.pts" "$work/cmake-out"

# pkg-config, with the module folder from its variable.
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
moduledir=$(pkg-config --variable=moduledir tamrik-bmp)
# shellcheck disable=SC2046
"$cxx" -std=c++17 -Wall -Wextra -Wpedantic ${CXXFLAGS:-} $(pkg-config --cflags tamrik-bmp) \
    -DTAMRIK_MODULE_PATH="\"$moduledir/libTamrikBMPVector.so\"" "$src/examples/consumer/main.cpp" \
    $(pkg-config --libs tamrik-bmp) -ldl -o "$work/consumer-pc"
"$work/consumer-pc" "$src/examples/signature.pts" "$work/pc-out"

# The installed CLI finds the installed module by itself.
"$prefix/bin/vec2bmp" "$src/examples/signature.pts" "$work/cli-out/points.bmp"
# The installed tamrik-bmp copies the picture unchanged.
"$prefix/bin/tamrik-bmp" convert "$src/examples/signature.bmp" "$work/cli-out/copy.bmp"
cmp "$work/cli-out/copy.bmp" "$src/examples/signature.bmp" || { echo "FAIL: tamrik-bmp copy"; failures=$((failures + 1)); }

for out in cmake-out pc-out cli-out; do
    cmp "$work/$out/points.bmp" "$src/examples/signature.bmp" || { echo "FAIL: $out/points.bmp"; failures=$((failures + 1)); }
done
for out in cmake-out pc-out; do
    # 4 bits, 16 by 8: 54 header bytes, 16 colour-table entries, 8 rows of 8 bytes.
    [ "$(wc -c <"$work/$out/drawn.bmp")" -eq 182 ] || { echo "FAIL: $out/drawn.bmp size"; failures=$((failures + 1)); }
done
cmp "$work/cmake-out/drawn.bmp" "$work/pc-out/drawn.bmp" || failures=$((failures + 1))
echo "installed package: $failures failures"
[ "$failures" -eq 0 ]
