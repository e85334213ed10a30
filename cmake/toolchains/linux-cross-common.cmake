# Shared part of the Linux cross toolchains: TAMRIK_CROSS_PREFIX names the
# target triple, TAMRIK_QEMU the user-mode emulator of its processor.
set(CMAKE_C_COMPILER ${TAMRIK_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TAMRIK_CROSS_PREFIX}-g++)

# Debian's cross packages keep the target's libraries and dynamic loader here.
set(tamrik_target_root /usr/${TAMRIK_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH ${tamrik_target_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${TAMRIK_QEMU} -L ${tamrik_target_root})
