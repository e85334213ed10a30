# The ARM Windows DLL's own run time (runtime.cpp) and its import libraries
# for msvcrt.dll and KERNEL32.dll, made by llvm-dlltool from the .def files
# here. Included by the top-level CMakeLists.txt for the ARM Windows
# toolchains.
set(tamrik_runtime_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(TamrikBMPVector PRIVATE ${tamrik_runtime_dir}/runtime.cpp)
foreach(dll msvcrt kernel32)
  set(import_lib ${PROJECT_BINARY_DIR}/lib/lib${dll}.a)
  add_custom_command(OUTPUT ${import_lib}
    COMMAND ${TAMRIK_DLLTOOL} -m ${TAMRIK_DLLTOOL_MACHINE} -d ${tamrik_runtime_dir}/${dll}.def -l ${import_lib}
    DEPENDS ${tamrik_runtime_dir}/${dll}.def
    VERBATIM)
  add_custom_target(import_${dll} DEPENDS ${import_lib})
  add_dependencies(TamrikBMPVector import_${dll})
  target_link_libraries(TamrikBMPVector PRIVATE ${import_lib})
endforeach()
