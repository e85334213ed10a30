# ops/: the utilities over images and files.
target_sources(tamrik_bmp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/copies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grayscale_palette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/header_inspection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixel_buffers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rescale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rescale_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rescale_avx512.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rescale_bands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/warnings.cpp)
