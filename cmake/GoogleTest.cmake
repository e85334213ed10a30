# Whether the tests can be built: they need GoogleTest, Debian's package in
# a native build (find_package), its sources (Debian's googletest) compiled
# for the target in a cross build (cmake/TestSupport.cmake). Without it a
# build of its own stops and says how to go on; inside another project the
# tests are left out.
if(CMAKE_CROSSCOMPILING)
  set(TAMRIK_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, compiled for the target in a cross build")
  if(EXISTS ${TAMRIK_GTEST_SOURCE_DIR}/CMakeLists.txt)
    set(gtest_found TRUE)
  else()
    set(gtest_found FALSE)
  endif()
  string(CONCAT gtest_missing "no GoogleTest sources at ${TAMRIK_GTEST_SOURCE_DIR} "
    "(Debian: apt-get install googletest, or set TAMRIK_GTEST_SOURCE_DIR)")
else()
  find_package(GTest QUIET)
  set(gtest_found ${GTest_FOUND})
  string(CONCAT gtest_missing "GoogleTest is not found (Debian: apt-get install libgtest-dev, "
    "or name its folder in CMAKE_PREFIX_PATH)")
endif()
if(NOT gtest_found)
  if(PROJECT_IS_TOP_LEVEL)
    message(FATAL_ERROR "The tests need GoogleTest: ${gtest_missing}; "
      "or configure with -DTAMRIK_BUILD_TESTS=OFF to build without them.")
  endif()
  message(STATUS "TamrikBMPVector: ${gtest_missing}: the tests are left out")
  set(TAMRIK_BUILD_TESTS OFF)
endif()
