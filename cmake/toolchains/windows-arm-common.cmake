# Shared part of the ARM Windows toolchains; TAMRIK_WINDOWS_ARM_TARGET names
# the clang target, TAMRIK_DLLTOOL_MACHINE llvm-dlltool's machine,
# TAMRIK_WINE_ARCH the Debian architecture whose Wine runs the programs. Debian
# packages no run time for these targets: the C headers are mingw-w64's
# (mingw-w64-common), the C++ headers those of Debian's x86-64 mingw-w64 g++
# (only their header-only parts are used), and the DLL links against the
# project's own small run time and import libraries made from .def files
# (module/windows_arm). lld 14 and 15 write a wrong export table (ordinal
# base 0 and an empty slot), so the linker is lld-16.
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${TAMRIK_WINDOWS_ARM_TARGET})
# The test programs are C (tests/windows).
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${TAMRIK_WINDOWS_ARM_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
find_program(TAMRIK_LLD NAMES ld.lld-16 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-windres llvm-windres-14 REQUIRED)
find_program(TAMRIK_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
find_program(TAMRIK_READOBJ NAMES llvm-readobj llvm-readobj-14 REQUIRED)

# The sysroot gives the compiler mingw-w64's C headers and no others.
set(CMAKE_SYSROOT /usr/share/mingw-w64)
file(GLOB tamrik_cxx_headers /usr/lib/gcc/x86_64-w64-mingw32/*-win32/include/c++)
if(NOT tamrik_cxx_headers)
  message(FATAL_ERROR "No C++ headers of mingw-w64's g++ (Debian: apt-get install g++-mingw-w64-x86-64-win32)")
endif()
list(GET tamrik_cxx_headers 0 tamrik_cxx_headers)
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -isystem ${tamrik_cxx_headers} -isystem ${tamrik_cxx_headers}/x86_64-w64-mingw32")
set(CMAKE_RC_FLAGS_INIT "--target=${TAMRIK_WINDOWS_ARM_TARGET} -I${CMAKE_SYSROOT}/include")

# No start files and none of CMake's default Windows libraries: they do not
# exist for this target.
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-nostdlib --ld-path=${TAMRIK_LLD}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-nostdlib --ld-path=${TAMRIK_LLD}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib --ld-path=${TAMRIK_LLD}")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C++ target")
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C target")
# Nor can a test program link: the compiler checks build a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The test programs run under Debian's Wine for ARM in an emulated Debian
# root (cmake/arm-wine-run.sh), kept in this folder; empty: the runner's
# default, ${XDG_CACHE_HOME:-~/.cache}/tamrik-arm-wine. The environment
# variable of the same name sets it at the first configure.
set(TAMRIK_ARM_WINE_CACHE "$ENV{TAMRIK_ARM_WINE_CACHE}" CACHE PATH
  "Folder of the Debian roots with Wine that run the ARM Windows test programs")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../arm-wine-run.sh --arch ${TAMRIK_WINE_ARCH})
if(TAMRIK_ARM_WINE_CACHE)
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR --cache ${TAMRIK_ARM_WINE_CACHE})
endif()
