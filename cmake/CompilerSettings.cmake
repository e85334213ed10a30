# Warnings and floating-point rules for every target of the project.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wpedantic)
  # Results must be bit-exact on every target: no fused multiply-add.
  add_compile_options(-ffp-contract=off)
  # Nor extended precision: 32-bit x86 does double arithmetic in SSE2, as
  # x86-64 and ARM do, not in the x87 unit's 80-bit registers.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^([Xx]86|i[3-6]86)$")
    add_compile_options(-msse2 -mfpmath=sse)
  endif()
  # Release binaries name no folder of the machine that built them, so two
  # builds of one commit from different folders are the same bytes.
  add_compile_options("$<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>"
                      "$<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>")
  if(TAMRIK_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

# Test programs (the tests, and the fuzz harnesses built as replays) are
# compiled for build time rather than speed: most of a build's compile time
# is theirs. The library, module and tools keep the build's optimisation.
# Their folders add these options.
set(TAMRIK_TEST_CODE_OPTIONS "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(TAMRIK_TEST_CODE_OPTIONS "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>")
endif()

if(TAMRIK_SANITIZE)
  add_compile_options(-fsanitize=${TAMRIK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TAMRIK_SANITIZE})
endif()

# Clang links its sanitizer runtimes statically into programs only, so the
# module, linked with -z defs, would miss them. Every target takes the shared
# runtimes instead (one copy per process, also when a program loads the
# module) and finds them through its run path. libFuzzer's targets need the
# static runtime; the fuzz build makes no module.
if(TAMRIK_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT MINGW AND NOT TAMRIK_FUZZ)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
    OUTPUT_VARIABLE sanitizer_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE runtime_dir_result)
  if(NOT runtime_dir_result EQUAL 0 OR NOT IS_DIRECTORY "${sanitizer_runtime_dir}")
    message(FATAL_ERROR "TAMRIK_SANITIZE with ${CMAKE_CXX_COMPILER}: its sanitizer runtime folder "
      "(-print-runtime-dir) is not found, and the module cannot link without it; "
      "install the runtime (Debian: libclang-rt-<version>-dev) or build with GCC")
  endif()
  add_link_options(-shared-libsan "LINKER:-rpath,${sanitizer_runtime_dir}")
endif()

if(MINGW AND NOT TAMRIK_WINDOWS_ARM_TARGET)
  # Windows programs and the DLL carry their C++ and GCC run time inside, so
  # nothing beyond the system's own DLLs is needed at load time.
  add_link_options(-static)
endif()
