# The shared form of the image library (BUILD_SHARED_LIBS=ON): hidden
# visibility with the public interface exported through TAMRIK_API
# (include/tamrik/export.h) and, on ELF systems, a version script that lets
# out nothing beyond tamrik::; a versioned SONAME (libtamrik_bmp.so.1). The
# module, the tests and the harnesses link a static copy built from the same
# sources: tamrik_bmp_static names the static library in either build.

if(NOT BUILD_SHARED_LIBS)
  set(tamrik_bmp_static tamrik_bmp)
  return()
endif()

set_target_properties(tamrik_bmp PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
target_compile_definitions(tamrik_bmp PRIVATE TAMRIK_BMP_BUILDING_DLL INTERFACE TAMRIK_BMP_DLL)
if(NOT WIN32 AND NOT APPLE)
  set(tamrik_bmp_exports ${PROJECT_SOURCE_DIR}/cmake/tamrik_bmp.map)
  target_link_options(tamrik_bmp PRIVATE -Wl,--version-script=${tamrik_bmp_exports} -Wl,-z,defs)
  set_target_properties(tamrik_bmp PROPERTIES LINK_DEPENDS ${tamrik_bmp_exports})
endif()

add_library(tamrik_bmp_static STATIC $<TARGET_PROPERTY:tamrik_bmp,SOURCES>)
target_include_directories(tamrik_bmp_static
  PUBLIC ${PROJECT_SOURCE_DIR}/include ${TAMRIK_GENERATED_INCLUDE_DIR}
  PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(tamrik_bmp_static PUBLIC Threads::Threads)
set(tamrik_bmp_static tamrik_bmp_static)
