# GoogleTest for the tests (found by cmake/GoogleTest.cmake). A native build
# uses the system's package; a cross build compiles GoogleTest's sources
# for the target, with the project's compiler settings.
if(CMAKE_CROSSCOMPILING)
  set(BUILD_GMOCK OFF CACHE BOOL "Build GoogleMock as well")
  set(INSTALL_GTEST OFF CACHE BOOL "Install GoogleTest with the project")
  add_subdirectory(${TAMRIK_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()

# The command through which the shell tests start a program of the project:
# the program itself, or in a cross build a script that starts it under the
# emulator (no binfmt registration needed).
function(tamrik_test_command target out_var)
  set(command $<TARGET_FILE:${target}>)
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    set(command ${PROJECT_BINARY_DIR}/bin/${target}-emulated)
    file(GENERATE OUTPUT ${command}
      CONTENT "#!/bin/sh\nexec ${emulator} \"$<TARGET_FILE:${target}>\" \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  set(${out_var} ${command} PARENT_SCOPE)
endfunction()

if(TARGET vec2bmp)
  tamrik_test_command(vec2bmp TAMRIK_VEC2BMP_COMMAND)
endif()
tamrik_test_command(tamrik-bmp TAMRIK_BMP_TOOL_COMMAND)
