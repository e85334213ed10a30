# 32-bit ARM Windows (ARMv7, Thumb-2; machine 0x1C4) with Debian's clang,
# lld-16 and LLVM tools; see windows-arm-common.cmake. The tests run under
# Debian's armhf Wine in an emulated root.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM)
set(TAMRIK_WINDOWS_ARM_TARGET armv7-w64-windows-gnu)
set(TAMRIK_WINE_ARCH armhf)
set(TAMRIK_DLLTOOL_MACHINE arm)
set(TAMRIK_WINDOWS_MACHINE 0x1C4)
include(${CMAKE_CURRENT_LIST_DIR}/windows-arm-common.cmake)
