#!/bin/sh
# The library inside other people's builds:
# - the example consumer with the library's sources as a subdirectory, where
#   GoogleTest cannot be found: no test, tool or fuzz target is made, and the
#   consumer's build type is left as it chose it (none);
# - the library built shared (BUILD_SHARED_LIBS=ON) and installed: its SONAME
#   is versioned, its dynamic symbols are all tamrik::, and the consumer
#   builds and runs against it through find_package and through pkg-config.
# Both consumers must write the expected pictures.
# usage: test_embedding.sh SOURCE_DIR WORK_DIR [CMAKE_GENERATOR]
set -eu
src=$(cd "$1" && pwd)
work=$2
generator=${3:-Ninja}
cxx=${CXX:-c++}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}
# check_pictures OUT_DIR: the consumer's two pictures.
check_pictures() {
    cmp "$1/points.bmp" "$src/examples/signature.bmp" || fail "$1/points.bmp"
    # 4 bits, 16 by 8: 54 header bytes, 16 colour-table entries, 8 rows of 8 bytes.
    [ "$(wc -c <"$1/drawn.bmp")" -eq 182 ] || fail "$1/drawn.bmp size"
}

echo "== subproject without GoogleTest"
sub=$work/subproject
mkdir -p "$sub/out"
cmake -S "$src/examples/consumer" -B "$sub/build" -G "$generator" -DTAMRIK_SOURCE_DIR="$src" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON --no-warn-unused-cli >"$sub/configure.log"
cmake --build "$sub/build" -j4 >"$sub/build.log"
"$sub/build/consumer" "$src/examples/signature.pts" "$sub/out"
check_pictures "$sub/out"
grep -qx 'CMAKE_BUILD_TYPE:STRING=' "$sub/build/CMakeCache.txt" || fail "the subproject set the consumer's CMAKE_BUILD_TYPE"
# The whole build ran: nothing of the tests, tools or harnesses is there.
for made in bin/unit_tests bin/vec2bmp bin/tamrik-bmp bin/fuzz_seeds tests fuzz; do
    [ ! -e "$sub/build/tamrik/$made" ] || fail "the subproject made tamrik/$made"
done
[ -e "$sub/build/tamrik/bin/libTamrikBMPVector.so" ] || fail "the subproject made no module"

echo "== installed shared library"
shared=$work/shared
prefix=$shared/prefix
mkdir -p "$shared/cmake-out" "$shared/pc-out"
cmake -S "$src" -B "$shared/build" -G "$generator" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DTAMRIK_BUILD_TESTS=OFF >"$shared/configure.log"
cmake --build "$shared/build" -j4 >"$shared/build.log"
cmake --install "$shared/build" --prefix "$prefix" >"$shared/install.log"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$shared/build/CMakeCache.txt")
library=$prefix/$libdir/libtamrik_bmp.so
[ -f "$prefix/share/doc/TamrikBMPVector/LICENSE" ] || fail "LICENSE not installed"
[ ! -e "$prefix/$libdir/libtamrik_bmp.a" ] || fail "a static library was installed beside the shared one"
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libtamrik_bmp.so.1 ] || fail "SONAME is '$soname', not libtamrik_bmp.so.1"
[ -f "$prefix/$libdir/$soname" ] || fail "$soname not installed"
# Every defined dynamic symbol, demangled, is in the tamrik namespace.
nm -D --defined-only -C "$library" | cut -d' ' -f3- >"$shared/symbols"
[ -s "$shared/symbols" ] || fail "the shared library exports nothing"
if grep -v '^tamrik::' "$shared/symbols" >"$shared/foreign-symbols"; then
    fail "exports beyond tamrik:: ($(wc -l <"$shared/foreign-symbols") symbols):"
    head -20 "$shared/foreign-symbols"
fi
# The module keeps the library inside it.
if readelf -d "$prefix/$libdir/tamrik/libTamrikBMPVector.so" | grep -q 'NEEDED.*libtamrik_bmp'; then
    fail "the module loads the shared library"
fi
grep -q '^tamrik::read_bmp(' "$shared/symbols" || fail "tamrik::read_bmp is not exported"
# The low-level names stay public.
grep -q '^tamrik::safe_fread(' "$shared/symbols" || fail "tamrik::safe_fread is not exported"

cmake -S "$src/examples/consumer" -B "$shared/consumer" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >"$shared/consumer-configure.log"
cmake --build "$shared/consumer" -j4 >"$shared/consumer-build.log"
readelf -d "$shared/consumer/consumer" | grep -q "NEEDED.*\[$soname\]" || fail "the consumer does not load $soname"
"$shared/consumer/consumer" "$src/examples/signature.pts" "$shared/cmake-out"
check_pictures "$shared/cmake-out"

export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
grep -qx 'License: MIT' "$PKG_CONFIG_PATH/tamrik-bmp.pc" || fail "the pkg-config file names no MIT licence"
moduledir=$(pkg-config --variable=moduledir tamrik-bmp)
# shellcheck disable=SC2046
"$cxx" -std=c++17 -Wall -Wextra -Wpedantic ${CXXFLAGS:-} $(pkg-config --cflags tamrik-bmp) \
    -DTAMRIK_MODULE_PATH="\"$moduledir/libTamrikBMPVector.so\"" "$src/examples/consumer/main.cpp" \
    $(pkg-config --libs tamrik-bmp) -ldl -o "$shared/consumer-pc"
LD_LIBRARY_PATH="$prefix/$libdir" "$shared/consumer-pc" "$src/examples/signature.pts" "$shared/pc-out"
check_pictures "$shared/pc-out"

echo "embedding: $failures failures"
[ "$failures" -eq 0 ]
