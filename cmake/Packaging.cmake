# cmake --install: the module, the CLI, the image library (static, or shared
# with BUILD_SHARED_LIBS) with its headers, a CMake package
# (find_package(TamrikBMP) gives Tamrik::bmp and Tamrik::TamrikBMPVector), a
# pkg-config file (tamrik-bmp) and the licence.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(tamrik_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/TamrikBMP)
# The module is loaded by path, never linked: it stays out of the linker's
# search path, in a folder of its own (beside the programs on Windows).
if(WIN32)
  set(tamrik_module_dir ${CMAKE_INSTALL_BINDIR})
else()
  set(tamrik_module_dir ${CMAKE_INSTALL_LIBDIR}/tamrik)
endif()

# Consumers include <tamrik/bmp.h> from <prefix>/include; the internal
# headers of the library's folders are not installed.
target_include_directories(tamrik_bmp PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(tamrik_bmp PUBLIC cxx_std_17)
set_target_properties(tamrik_bmp PROPERTIES EXPORT_NAME bmp)

install(TARGETS tamrik_bmp EXPORT TamrikBMPTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS TamrikBMPVector EXPORT TamrikBMPTargets
  LIBRARY DESTINATION ${tamrik_module_dir})
install(DIRECTORY include/tamrik ${TAMRIK_GENERATED_INCLUDE_DIR}/tamrik DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(TARGET vec2bmp)
  install(TARGETS vec2bmp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The installed CLI finds the installed module relative to itself.
  file(RELATIVE_PATH cli_to_module /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${tamrik_module_dir})
  target_compile_definitions(vec2bmp PRIVATE TAMRIK_INSTALLED_MODULE_DIR="${cli_to_module}")
endif()

if(TARGET tamrik-bmp)
  install(TARGETS tamrik-bmp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT TamrikBMPTargets NAMESPACE Tamrik:: DESTINATION ${tamrik_package_dir})
configure_package_config_file(cmake/TamrikBMPConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TamrikBMPConfig.cmake
  INSTALL_DESTINATION ${tamrik_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TamrikBMPConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TamrikBMPConfig.cmake ${PROJECT_BINARY_DIR}/TamrikBMPConfigVersion.cmake
  DESTINATION ${tamrik_package_dir})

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
install(FILES ${PROJECT_BINARY_DIR}/tamrik-bmp.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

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
