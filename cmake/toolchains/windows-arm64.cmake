# 64-bit ARM Windows (machine 0xAA64) with Debian's clang, lld-16 and LLVM
# tools; see windows-arm-common.cmake. The tests run under Debian's arm64
# Wine in an emulated root.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(TAMRIK_WINDOWS_ARM_TARGET aarch64-w64-windows-gnu)
set(TAMRIK_WINE_ARCH arm64)
set(TAMRIK_DLLTOOL_MACHINE arm64)
set(TAMRIK_WINDOWS_MACHINE 0xAA64)
include(${CMAKE_CURRENT_LIST_DIR}/windows-arm-common.cmake)
