# The shared form of the image library (BUILD_SHARED_LIBS=ON): hidden
# visibility with the public interface exported through TAMRIK_API
# (include/tamrik/export.h) and, on ELF systems, a version script that lets
# out nothing beyond tamrik::; a versioned SONAME (libtamrik_bmp.so.1). The
# module, the tests and the harnesses link a static library of the same
# code: tamrik_bmp_static names it in either build, tamrik_bmp_objects the
# target whose objects those are.
#
# On ELF systems both libraries are made from one compilation of each
# source (an object library, position-independent): what an object exports
# is decided where it is linked, and the module's version script keeps
# VEC2BMP alone. A Windows DLL's exports are marked in its objects
# (dllexport), which a module linking them would export too, so there the
# static library is compiled apart.

if(NOT BUILD_SHARED_LIBS)
  set(tamrik_bmp_static tamrik_bmp)
  set(tamrik_bmp_objects tamrik_bmp)
  return()
endif()

set_target_properties(tamrik_bmp PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
target_compile_definitions(tamrik_bmp INTERFACE TAMRIK_BMP_DLL)

if(WIN32)
  set_target_properties(tamrik_bmp PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(tamrik_bmp PRIVATE TAMRIK_BMP_BUILDING_DLL)
  add_library(tamrik_bmp_static STATIC $<TARGET_PROPERTY:tamrik_bmp,SOURCES>)
  target_include_directories(tamrik_bmp_static
    PUBLIC ${PROJECT_SOURCE_DIR}/include ${TAMRIK_GENERATED_INCLUDE_DIR}
    PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(tamrik_bmp_static PUBLIC Threads::Threads)
  set(tamrik_bmp_static tamrik_bmp_static)
  set(tamrik_bmp_objects tamrik_bmp_static)
  return()
endif()

# The sources the folders gave the library are compiled once, here, with
# the library's own settings, whatever is added to them later.
get_target_property(tamrik_bmp_sources tamrik_bmp SOURCES)
add_library(tamrik_bmp_objects OBJECT ${tamrik_bmp_sources})
set_target_properties(tamrik_bmp_objects PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  POSITION_INDEPENDENT_CODE ON)
target_compile_definitions(tamrik_bmp_objects PRIVATE TAMRIK_BMP_BUILDING_DLL
  $<TARGET_PROPERTY:tamrik_bmp,COMPILE_DEFINITIONS>)
target_compile_options(tamrik_bmp_objects PRIVATE $<TARGET_PROPERTY:tamrik_bmp,COMPILE_OPTIONS>)
target_include_directories(tamrik_bmp_objects PRIVATE $<TARGET_PROPERTY:tamrik_bmp,INCLUDE_DIRECTORIES>)
target_link_libraries(tamrik_bmp_objects PRIVATE Threads::Threads)
set_property(TARGET tamrik_bmp PROPERTY SOURCES $<TARGET_OBJECTS:tamrik_bmp_objects>)

if(NOT APPLE)
  set(tamrik_bmp_exports ${PROJECT_SOURCE_DIR}/cmake/tamrik_bmp.map)
  target_link_options(tamrik_bmp PRIVATE -Wl,--version-script=${tamrik_bmp_exports} -Wl,-z,defs)
  set_target_properties(tamrik_bmp PROPERTIES LINK_DEPENDS ${tamrik_bmp_exports})
endif()

add_library(tamrik_bmp_static STATIC $<TARGET_OBJECTS:tamrik_bmp_objects>)
target_include_directories(tamrik_bmp_static PUBLIC ${PROJECT_SOURCE_DIR}/include ${TAMRIK_GENERATED_INCLUDE_DIR})
target_link_libraries(tamrik_bmp_static PUBLIC Threads::Threads)
set(tamrik_bmp_static tamrik_bmp_static)
set(tamrik_bmp_objects tamrik_bmp_objects)
