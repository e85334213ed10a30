# Warnings and floating-point rules for every target of the project.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wpedantic)
  # Results must be bit-exact on every target: no fused multiply-add.
  add_compile_options(-ffp-contract=off)
  if(TAMRIK_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

if(TAMRIK_SANITIZE)
  add_compile_options(-fsanitize=${TAMRIK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TAMRIK_SANITIZE})
endif()
