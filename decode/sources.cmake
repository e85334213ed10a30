# decode/: the header parser, the strict reader and the full decoder.
target_sources(tamrik_bmp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bit_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/full_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/header_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read_bmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/refusal_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/row_unpackers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stored_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_bytes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strict_reader.cpp)
