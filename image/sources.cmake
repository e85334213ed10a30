# image/: the image object and what it is made of.
target_sources(tamrik_bmp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bmp_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/int_pow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixel_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixel_storage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resolution.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standard_palettes.cpp)
