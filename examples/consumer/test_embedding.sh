#!/bin/sh
# The library inside other people's builds:
# - a build of its own without GoogleTest stops and says how to go on, and
#   with -DTAMRIK_BUILD_TESTS=OFF configures and builds;
# - the example consumer with the library's sources as a subdirectory, where
#   GoogleTest cannot be found although the parent asks for our tests: no
#   test, tool or fuzz target is made, the consumer's build type is left as
#   it chose it (none), and the parent's install installs nothing of ours
#   unless TAMRIK_INSTALL=ON;
# - the library built shared (BUILD_SHARED_LIBS=ON), each source compiled
#   once, and installed: its SONAME is versioned, its dynamic symbols are all
#   tamrik::, and the consumer builds and runs against it through
#   find_package, through pkg-config and from the build tree;
# - the package's components: the library alone (bmp) is a package of its
#   own, and the module (module) comes with its own install component.
# The consumers must write the expected pictures.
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

echo "== a build of its own without GoogleTest"
top=$work/top-level
if cmake -S "$src" -B "$top" -G "$generator" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$top.log" 2>&1; then
    fail "configured with the tests but without GoogleTest"
fi
grep -q "libgtest-dev" "$top.log" || fail "no word of how to install GoogleTest"
grep -q -- "-DTAMRIK_BUILD_TESTS=OFF" "$top.log" || fail "no word of -DTAMRIK_BUILD_TESTS=OFF"
# The build with -DTAMRIK_BUILD_TESTS=OFF is the shared one below.

echo "== subproject without GoogleTest"
sub=$work/subproject
mkdir -p "$sub/out"
cmake -S "$src/examples/consumer" -B "$sub/build" -G "$generator" -DTAMRIK_SOURCE_DIR="$src" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DTAMRIK_BUILD_TESTS=ON --no-warn-unused-cli >"$sub/configure.log"
grep -q "GoogleTest is not found .*: the tests are left out" "$sub/configure.log" || fail "no word of the tests left out"
cmake --build "$sub/build" -j4 >"$sub/build.log"
"$sub/build/consumer" "$src/examples/signature.pts" "$sub/out"
check_pictures "$sub/out"
grep -qx 'CMAKE_BUILD_TYPE:STRING=' "$sub/build/CMakeCache.txt" || fail "the subproject set the consumer's CMAKE_BUILD_TYPE"
# The whole build ran: nothing of the tests, tools or harnesses is there.
for made in bin/unit_tests bin/vec2bmp bin/tamrik-bmp bin/fuzz_seeds tests fuzz; do
    [ ! -e "$sub/build/tamrik/$made" ] || fail "the subproject made tamrik/$made"
done
[ -e "$sub/build/tamrik/bin/libTamrikBMPVector.so" ] || fail "the subproject made no module"
# The parent's install installs nothing of ours, unless it asks.
cmake --install "$sub/build" --prefix "$sub/prefix" >"$sub/install.log"
if [ -e "$sub/prefix" ]; then
    fail "the parent's install installed ours:"
    (cd "$sub/prefix" && find . -type f | head -5)
fi
cmake "$sub/build" -DTAMRIK_INSTALL=ON >"$sub/configure-install.log"
cmake --build "$sub/build" -j4 >>"$sub/build.log"
cmake --install "$sub/build" --prefix "$sub/prefix" >>"$sub/install.log"
sub_libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$sub/build/CMakeCache.txt")
for f in include/tamrik/bmp.h "$sub_libdir/libtamrik_bmp.a" "$sub_libdir/tamrik/libTamrikBMPVector.so" \
    "$sub_libdir/cmake/TamrikBMP/TamrikBMPConfig.cmake"; do
    [ -f "$sub/prefix/$f" ] || fail "TAMRIK_INSTALL=ON did not install $f"
done

echo "== installed shared library"
shared=$work/shared
prefix=$shared/prefix
mkdir -p "$shared/cmake-out" "$shared/pc-out"
cmake -S "$src" -B "$shared/build" -G "$generator" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DTAMRIK_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON --no-warn-unused-cli \
    >"$shared/configure.log"
cmake --build "$shared/build" -j4 >"$shared/build.log"
# The shared and the static library (the module's) share one compilation of
# each source.
sed -n 's/^ *"file": "\(.*\)",*$/\1/p' "$shared/build/compile_commands.json" | sort >"$shared/compiled"
sort -u "$shared/compiled" | cmp -s - "$shared/compiled" || {
    fail "sources compiled more than once:"
    uniq -d "$shared/compiled" | head -5
}
grep -q "/decode/header_parser.cpp$" "$shared/compiled" || fail "compile_commands.json lists no library source"
[ -f "$shared/build/lib/libtamrik_bmp_static.a" ] || fail "no static library for the module"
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

echo "== the build tree as a package"
cmake -S "$src/examples/consumer" -B "$shared/tree-consumer" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=Release -DTamrikBMP_DIR="$shared/build" >"$shared/tree-configure.log"
cmake --build "$shared/tree-consumer" -j4 >"$shared/tree-build.log"
mkdir -p "$shared/tree-out"
"$shared/tree-consumer/consumer" "$src/examples/signature.pts" "$shared/tree-out"
check_pictures "$shared/tree-out"
readelf -d "$shared/tree-consumer/consumer" | grep -q "R.*PATH.*$shared/build" || fail "the consumer does not load the build tree's library"

echo "== components"
parts=$work/components
mkdir -p "$parts/project"
cat >"$parts/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.21)
project(TamrikComponents LANGUAGES CXX)
find_package(TamrikBMP 1.0 REQUIRED ${WANTED})
if(TARGET Tamrik::bmp)
  message(STATUS "target: Tamrik::bmp")
endif()
if(TARGET Tamrik::TamrikBMPVector)
  message(STATUS "target: Tamrik::TamrikBMPVector")
endif()
CMAKE
# components WANTED RESULT TARGETS...: the configure's result and the
# targets it gives.
components() {
    wanted=$1 result=$2
    shift 2
    if cmake -S "$parts/project" -B "$parts/build" -G "$generator" -DCMAKE_PREFIX_PATH="$parts/prefix" \
        "-DWANTED=$wanted" >"$parts/configure.log" 2>&1; then got=found; else got=failed; fi
    [ "$got" = "$result" ] || { fail "find_package(TamrikBMP $wanted) $got"; cat "$parts/configure.log"; }
    [ "$result" = found ] || return 0
    for target in Tamrik::bmp Tamrik::TamrikBMPVector; do
        case " $* " in
        *" $target "*) grep -q "target: $target" "$parts/configure.log" || fail "$wanted: no $target" ;;
        *) grep -q "target: $target" "$parts/configure.log" && fail "$wanted: $target" ;;
        esac
    done
    return 0
}
cmake --install "$shared/build" --prefix "$parts/prefix" --component bmp >"$parts/install.log"
[ ! -e "$parts/prefix/$libdir/tamrik" ] || fail "the bmp component installed the module"
[ ! -e "$parts/prefix/bin" ] || fail "the bmp component installed the programs"
components "COMPONENTS;bmp" found Tamrik::bmp
components "" found Tamrik::bmp
components "COMPONENTS;module" failed
components "COMPONENTS;bmp;frobnicate" failed
cmake --install "$shared/build" --prefix "$parts/prefix" --component module >>"$parts/install.log"
[ -f "$parts/prefix/$libdir/tamrik/libTamrikBMPVector.so" ] || fail "the module component installed no module"
components "COMPONENTS;module" found Tamrik::bmp Tamrik::TamrikBMPVector
components "" found Tamrik::bmp Tamrik::TamrikBMPVector

echo "embedding: $failures failures"
[ "$failures" -eq 0 ]
