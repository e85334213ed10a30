# The Linux module and CLI, built from the same sources with the build
# machine's compiler: the DLL's pictures must equal theirs byte for byte.
include(ExternalProject)
set(linux_reference_dir ${PROJECT_BINARY_DIR}/linux-reference)
ExternalProject_Add(linux_reference
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${linux_reference_dir}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTAMRIK_BUILD_TESTS=OFF -DTAMRIK_WERROR=${TAMRIK_WERROR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target vec2bmp
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${linux_reference_dir}/bin/vec2bmp
  INSTALL_COMMAND ""
  EXCLUDE_FROM_ALL OFF)
