# support/: allocation, threads and their pipeline, the platform's file
# system, the version.
target_sources(tamrik_bmp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/threads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tile_pipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/version.cpp)
if(WIN32)
  target_sources(tamrik_bmp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_system_win32.cpp)
elseif(TAMRIK_WINCE)
  target_sources(tamrik_bmp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_system_wince.cpp)
else()
  target_sources(tamrik_bmp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_system_posix.cpp)
endif()
