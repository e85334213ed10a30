# 32-bit ARM Linux (ARMv7, hard-float) with Debian's g++-arm-linux-gnueabihf.
# CTest runs the test programs under qemu-user (Debian qemu-user) with the
# cross toolchain's libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TAMRIK_CROSS_PREFIX arm-linux-gnueabihf)
set(TAMRIK_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
