# cmake --install: the module, the CLI, the image library (static, or shared
# with BUILD_SHARED_LIBS) with its headers, a CMake package
# (find_package(TamrikBMP) gives Tamrik::bmp and Tamrik::TamrikBMPVector), a
# pkg-config file (tamrik-bmp) and the licence; the same targets exported
# from the build tree. With TAMRIK_INSTALL (by default only in a build of its
# own). The install components: bmp (the library, headers, package files,
# licence), module (the module, its targets file, the licence), tools (the
# programs), so that a distribution can package the module apart.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Consumers include <tamrik/bmp.h> from <prefix>/include; the internal
# headers of the library's folders are not installed.
target_include_directories(tamrik_bmp PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(tamrik_bmp PUBLIC cxx_std_17)
set_target_properties(tamrik_bmp PROPERTIES EXPORT_NAME bmp)

if(NOT TAMRIK_INSTALL)
  return()
endif()

set(tamrik_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/TamrikBMP)
# The module is loaded by path, never linked: it stays out of the linker's
# search path, in a folder of its own (beside the programs on Windows).
if(WIN32)
  set(tamrik_module_dir ${CMAKE_INSTALL_BINDIR})
else()
  set(tamrik_module_dir ${CMAKE_INSTALL_LIBDIR}/tamrik)
endif()

install(TARGETS tamrik_bmp EXPORT TamrikBMPTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT bmp
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT bmp
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT bmp)
install(TARGETS TamrikBMPVector EXPORT TamrikBMPModuleTargets
  LIBRARY DESTINATION ${tamrik_module_dir} COMPONENT module)
install(DIRECTORY include/tamrik ${TAMRIK_GENERATED_INCLUDE_DIR}/tamrik DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT bmp FILES_MATCHING PATTERN "*.h")
foreach(component bmp module)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT ${component})
endforeach()

if(TARGET vec2bmp)
  install(TARGETS vec2bmp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  # The installed CLI finds the installed module relative to itself.
  file(RELATIVE_PATH cli_to_module /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${tamrik_module_dir})
  target_compile_definitions(vec2bmp PRIVATE TAMRIK_INSTALLED_MODULE_DIR="${cli_to_module}")
endif()

if(TARGET tamrik-bmp)
  install(TARGETS tamrik-bmp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()

# The package: a targets file for each component, installed and in the build
# tree beside the same config file, so that find_package finds the build
# tree too (TamrikBMP_DIR=<build folder>).
install(EXPORT TamrikBMPTargets NAMESPACE Tamrik:: DESTINATION ${tamrik_package_dir} COMPONENT bmp)
install(EXPORT TamrikBMPModuleTargets NAMESPACE Tamrik:: DESTINATION ${tamrik_package_dir} COMPONENT module)
export(EXPORT TamrikBMPTargets NAMESPACE Tamrik:: FILE ${PROJECT_BINARY_DIR}/TamrikBMPTargets.cmake)
export(EXPORT TamrikBMPModuleTargets NAMESPACE Tamrik:: FILE ${PROJECT_BINARY_DIR}/TamrikBMPModuleTargets.cmake)
configure_package_config_file(cmake/TamrikBMPConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TamrikBMPConfig.cmake
  INSTALL_DESTINATION ${tamrik_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TamrikBMPConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TamrikBMPConfig.cmake ${PROJECT_BINARY_DIR}/TamrikBMPConfigVersion.cmake
  DESTINATION ${tamrik_package_dir} COMPONENT bmp)

# The pkg-config file finds its prefix from its own place, so the package
# can be installed anywhere (cmake --install --prefix).
file(RELATIVE_PATH pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
# A program using the Windows DLL imports its functions.
set(pc_cflags "")
if(BUILD_SHARED_LIBS AND WIN32)
  set(pc_cflags " -DTAMRIK_BMP_DLL")
endif()
configure_file(cmake/tamrik-bmp.pc.in ${PROJECT_BINARY_DIR}/tamrik-bmp.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tamrik-bmp.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT bmp)

# The example consumer builds against the installed package, through CMake
# and through pkg-config. Sanitized builds leave it out: the consumer is
# built without the sanitizers' run time.
if(TAMRIK_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT TAMRIK_SANITIZE)
  add_test(NAME installed_package
    COMMAND ${PROJECT_SOURCE_DIR}/examples/consumer/test_installed_package.sh
      ${CMAKE_COMMAND} ${CMAKE_CXX_COMPILER} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
      ${PROJECT_BINARY_DIR}/package-test ${CMAKE_INSTALL_LIBDIR} ${CMAKE_GENERATOR})
  set_tests_properties(installed_package PROPERTIES LABELS package)
endif()
