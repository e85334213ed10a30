# 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu. CTest runs the test
# programs under qemu-user (Debian qemu-user) with the cross toolchain's
# libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TAMRIK_CROSS_PREFIX aarch64-linux-gnu)
set(TAMRIK_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
