# The ARM Windows DLL's own run time (runtime.cpp) and its import libraries
# for msvcrt.dll and KERNEL32.dll, made by llvm-dlltool from the .def files
# here. Included by the top-level CMakeLists.txt for the ARM Windows
# toolchains.
set(tamrik_runtime_dir ${CMAKE_CURRENT_LIST_DIR})

# Links TARGET against the import libraries that llvm-dlltool makes from
# the .def files named (each lib<name>.a, in a folder of TARGET's own).
function(tamrik_link_import_libraries target)
  foreach(def ${ARGN})
    get_filename_component(dll ${def} NAME_WE)
    set(import_lib ${PROJECT_BINARY_DIR}/lib/${target}/lib${dll}.a)
    add_custom_command(OUTPUT ${import_lib}
      COMMAND ${TAMRIK_DLLTOOL} -m ${TAMRIK_DLLTOOL_MACHINE} -d ${def} -l ${import_lib}
      DEPENDS ${def}
      VERBATIM)
    add_custom_target(${target}_import_${dll} DEPENDS ${import_lib})
    add_dependencies(${target} ${target}_import_${dll})
    target_link_libraries(${target} PRIVATE ${import_lib})
  endforeach()
endfunction()

target_sources(TamrikBMPVector PRIVATE ${tamrik_runtime_dir}/runtime.cpp)
tamrik_link_import_libraries(TamrikBMPVector ${tamrik_runtime_dir}/msvcrt.def ${tamrik_runtime_dir}/kernel32.def)
