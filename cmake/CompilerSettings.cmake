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

if(TAMRIK_SANITIZE)
  add_compile_options(-fsanitize=${TAMRIK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TAMRIK_SANITIZE})
endif()

if(MINGW AND NOT TAMRIK_WINDOWS_ARM_TARGET)
  # Windows programs and the DLL carry their C++ and GCC run time inside, so
  # nothing beyond the system's own DLLs is needed at load time.
  add_link_options(-static)
endif()
