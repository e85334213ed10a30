# format/: a BMP file's bytes.
target_sources(tamrik_bmp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bmp_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/byte_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/header_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/info_header_kind.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_reads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_errors.cpp)
