# files/: the entries that open a file by name, for both codecs.
target_sources(tamrik_bmp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/file_reads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_writes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_forms.cpp)
