# Header-only packages for the Windows cross builds. Their Debian package
# configs put /usr/include on the include path, whose C library headers would
# shadow MinGW's; instead the package's own header directory is copied into the
# build tree and offered from there.
function(panel_stage_headers package subdir target)
  find_path(_panel_${package}_root NAMES ${subdir} PATHS /usr/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH)
  if(NOT _panel_${package}_root)
    set(${package}_FOUND FALSE PARENT_SCOPE)
    return()
  endif()
  set(staged ${CMAKE_BINARY_DIR}/header_only/include)
  file(COPY ${_panel_${package}_root}/${subdir} DESTINATION ${staged})
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
  endif()
  set(${package}_FOUND TRUE PARENT_SCOPE)
endfunction()
