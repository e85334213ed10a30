# Windows CE on ARM (machine 0x1C0, ARM-state ARMv4T code, CE 5 and 6) with
# Debian's arm-none-eabi GCC and binutils. No Debian tool writes an ARM PE
# image, so the DLL is linked as an ELF image at its preferred base and
# module/windows_arm/pe_image.py writes the PE image from it
# (module/windows_arm/wince.cmake). Only the compilers' headers are used:
# the C and C++ headers of newlib and its libstdc++, whose out-of-line parts
# stay out (-nostdlib); the run time is the module's own
# (module/windows_arm/), everything else comes from COREDLL.dll. The tests
# run a CE-style loader of our own under qemu-arm (tests/wince).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TAMRIK_WINCE ON)
set(TAMRIK_WINDOWS_MACHINE 0x1C0)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
find_program(TAMRIK_READOBJ NAMES llvm-readobj llvm-readobj-14 REQUIRED)
find_program(TAMRIK_LLVM_OBJDUMP NAMES llvm-objdump llvm-objdump-14 REQUIRED)
find_program(TAMRIK_WINDRES NAMES llvm-windres llvm-windres-14 REQUIRED)
find_program(TAMRIK_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
# Nothing links the compilers' start files or libraries: the compiler checks
# build a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# ARM state on ARMv4T, soft float (no VFP), as CE's ARMV4I code. CE's
# wchar_t has 16 bits and its enumerations are ints. _WIN32 stays undefined:
# the desktop Windows code of the library does not apply; _WIN32_WCE names
# the oldest CE release the DLL loads on.
set(tamrik_wince_flags "-marm -march=armv4t -mfloat-abi=soft -fshort-wchar -fno-short-enums -ffunction-sections -fdata-sections -D_WIN32_WCE=0x500")
# newlib declares POSIX names (fileno, strerror_r) only when asked; the code
# that needs them is not part of the DLL, which the link shows.
set(CMAKE_CXX_FLAGS_INIT "${tamrik_wince_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics -D_POSIX_C_SOURCE=200809L")
# The loader of the tests is C.
set(CMAKE_C_FLAGS_INIT "${tamrik_wince_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -nostartfiles")

# The ARM Linux programs of the tests (the loader) run under qemu-arm, one
# processor model per test (tests/wince/CMakeLists.txt).
find_program(TAMRIK_QEMU_ARM NAMES qemu-arm REQUIRED)
