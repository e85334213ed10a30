# encode/: the encoder, its row packers and colour indexing, the sink,
# stream and memory forms of write_bmp.
target_sources(tamrik_bmp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bmp_encoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/indexing/color_indexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/indexing/index_runs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/indexing/index_runs_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/indexing/standard_color_grids.cpp
  ${CMAKE_CURRENT_LIST_DIR}/opaque_alpha.cpp
  ${CMAKE_CURRENT_LIST_DIR}/row_packers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_bmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_memory.cpp)
