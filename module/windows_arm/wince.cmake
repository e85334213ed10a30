# The Windows CE DLL (cmake/toolchains/wince-arm.cmake): TamrikBMPVector is
# an ELF image linked by wince.ld at the DLL's preferred base, with its
# relocations kept, and pe_image.py writes bin/TamrikBMPVector.dll from it:
# the sections, the import directory for COREDLL.dll, VEC2BMP at ordinal 1,
# the version resource (llvm-windres) and the base relocations. Included by
# the top-level CMakeLists.txt.
set(tamrik_runtime_dir ${CMAKE_CURRENT_LIST_DIR})
set(TAMRIK_WINCE_DLL ${PROJECT_BINARY_DIR}/bin/TamrikBMPVector.dll)
set(tamrik_wince_elf_dir ${PROJECT_BINARY_DIR}/elf)
set(tamrik_wince_linker_script ${tamrik_runtime_dir}/wince.ld)
set(tamrik_wince_imports ${tamrik_runtime_dir}/coredll.def)
set(tamrik_wince_exports ${PROJECT_SOURCE_DIR}/module/TamrikBMPVector.def)
# The oldest CE that loads the DLL: CE 5 and 6 load it.
set(tamrik_wince_subsystem_version 5.0)

# The import thunks, one section each: the link keeps those called.
set(tamrik_wince_thunks ${PROJECT_BINARY_DIR}/generated/coredll_imports.s)
add_custom_command(OUTPUT ${tamrik_wince_thunks}
  COMMAND ${TAMRIK_PYTHON} ${tamrik_runtime_dir}/pe_image.py thunks ${tamrik_wince_imports} ${tamrik_wince_thunks}
  DEPENDS ${tamrik_runtime_dir}/pe_image.py ${tamrik_wince_imports}
  VERBATIM)
enable_language(ASM)
set_source_files_properties(${tamrik_wince_thunks} PROPERTIES LANGUAGE ASM)

target_sources(TamrikBMPVector PRIVATE
  module/path_conversion_win32.cpp
  ${tamrik_runtime_dir}/runtime.cpp
  ${tamrik_runtime_dir}/aeabi_division.cpp
  ${tamrik_runtime_dir}/wince_entry.cpp
  ${tamrik_runtime_dir}/wince_stdio.cpp
  ${tamrik_wince_thunks})

# Every export of the .def file stays in the link.
file(STRINGS ${tamrik_wince_exports} tamrik_export_lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*")
foreach(line ${tamrik_export_lines})
  string(REGEX MATCH "[A-Za-z_][A-Za-z0-9_]*" name "${line}")
  target_link_options(TamrikBMPVector PRIVATE "LINKER:--require-defined=${name}")
endforeach()
target_link_options(TamrikBMPVector PRIVATE -T ${tamrik_wince_linker_script}
  LINKER:--emit-relocs LINKER:--gc-sections LINKER:--fatal-warnings LINKER:--build-id=none)
set_target_properties(TamrikBMPVector PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${tamrik_wince_elf_dir}
  SUFFIX .elf
  LINK_DEPENDS ${tamrik_wince_linker_script})

# The version resource, compiled to a .res file that any target can carry.
configure_file(module/module_version.h.in ${PROJECT_BINARY_DIR}/generated/module_version.h @ONLY)
set(tamrik_wince_res ${PROJECT_BINARY_DIR}/generated/TamrikBMPVector.res)
add_custom_command(OUTPUT ${tamrik_wince_res}
  COMMAND ${TAMRIK_WINDRES} -I /usr/share/mingw-w64/include -I ${PROJECT_BINARY_DIR}/generated
    -O res ${PROJECT_SOURCE_DIR}/module/TamrikBMPVector.rc ${tamrik_wince_res}
  DEPENDS ${PROJECT_SOURCE_DIR}/module/TamrikBMPVector.rc ${PROJECT_BINARY_DIR}/generated/module_version.h
  VERBATIM)
add_custom_target(TamrikBMPVector_resources DEPENDS ${tamrik_wince_res})
add_dependencies(TamrikBMPVector TamrikBMPVector_resources)

add_custom_command(TARGET TamrikBMPVector POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/bin
  COMMAND ${TAMRIK_PYTHON} ${tamrik_runtime_dir}/pe_image.py image --elf $<TARGET_FILE:TamrikBMPVector>
    --exports ${tamrik_wince_exports} --imports ${tamrik_wince_imports} --resources ${tamrik_wince_res}
    --subsystem-version ${tamrik_wince_subsystem_version} --out ${TAMRIK_WINCE_DLL}
  BYPRODUCTS ${TAMRIK_WINCE_DLL}
  VERBATIM)

# llvm-readobj's view of the DLL as on the other ARM Windows builds, and
# what CE needs beyond it: subsystem, base relocations, ARM-state code.
add_custom_target(check_dll
  COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/check_dll_readobj.sh ${TAMRIK_READOBJ} ${TAMRIK_WINCE_DLL}
    ${TAMRIK_WINDOWS_MACHINE} ${PROJECT_VERSION} COREDLL.dll
  COMMAND ${PROJECT_SOURCE_DIR}/tests/wince/check_wince_image.sh ${TAMRIK_READOBJ} ${TAMRIK_LLVM_OBJDUMP}
    ${CMAKE_OBJCOPY} ${CMAKE_READELF} ${TAMRIK_WINCE_DLL} $<TARGET_FILE:TamrikBMPVector> ${tamrik_wince_imports}
    ${tamrik_wince_subsystem_version}
  VERBATIM)
add_dependencies(check_dll TamrikBMPVector)

if(TAMRIK_INSTALL)
  install(FILES ${TAMRIK_WINCE_DLL} DESTINATION bin)
endif()
