# add_gauge_module(<deliverable> MODULE_NAME <name.gau> SOURCES <src>... [DEFINITIONS <def>...])
#
# Builds one deliverable as a shared library <deliverable>.gau in the module
# directory. The library carries its module name (SONAME on ELF, the export
# directory name on Windows) and exports only Linkage and ImportTable (and,
# off Windows, its bitmap table). Its bitmaps come from the artwork generator.
function(add_gauge_module deliverable)
  cmake_parse_arguments(ARG "" "MODULE_NAME" "SOURCES;DEFINITIONS" ${ARGN})
  if(NOT ARG_MODULE_NAME)
    message(FATAL_ERROR "add_gauge_module(${deliverable}): MODULE_NAME is required")
  endif()
  set(target gauge_${deliverable})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE frame)
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  target_compile_options(${target} PRIVATE -fvisibility=hidden)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    NO_SONAME ON
    OUTPUT_NAME ${deliverable}
    SUFFIX ".gau"
    LIBRARY_OUTPUT_DIRECTORY ${PANEL_MODULE_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${PANEL_MODULE_DIR})
  if(WIN32)
    # A self-contained DLL: the C++ and C runtimes are linked in, so the module
    # needs only system libraries (kernel32, msvcrt, winmm, user32). No time
    # stamp, so the same sources give the same file.
    target_link_options(${target} PRIVATE -static -Wl,--kill-at -Wl,--no-insert-timestamp
                        $<$<CONFIG:Release,MinSizeRel>:-s>)
    # The export directory carries the module name; the two records are
    # exported as data under their plain names.
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${deliverable}.def)
    file(CONFIGURE OUTPUT ${def}
         CONTENT "LIBRARY \"${ARG_MODULE_NAME}\"\nEXPORTS\n  Linkage DATA\n  ImportTable DATA\n")
    target_sources(${target} PRIVATE ${def})
    set_target_properties(${target} PROPERTIES PANEL_MODULE_NAME ${ARG_MODULE_NAME})
  else()
    # -Bsymbolic: the module binds its own ImportTable and Linkage even when the
    # loading program exports symbols of the same names.
    target_link_options(${target} PRIVATE -Wl,-soname,${ARG_MODULE_NAME} -Wl,-Bsymbolic)
  endif()
  if(COMMAND gauge_attach_artwork)
    gauge_attach_artwork(${target} ${deliverable})
  endif()
  set_property(GLOBAL APPEND PROPERTY PANEL_DELIVERABLES ${deliverable})
endfunction()
