# 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686). Running its
# programs needs 32-bit Wine (wine32:i386); see mingw-w64-common.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(TAMRIK_CROSS_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
