# Shared part of the mingw-w64 toolchains; TAMRIK_CROSS_PREFIX names the
# target triple. The compilers are the POSIX-threads variants: the C++
# library's threads and mutexes (which GoogleTest needs) exist only there.
# The project links their run time statically (CompilerSettings.cmake).
set(CMAKE_C_COMPILER ${TAMRIK_CROSS_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMRIK_CROSS_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TAMRIK_CROSS_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TAMRIK_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh)
