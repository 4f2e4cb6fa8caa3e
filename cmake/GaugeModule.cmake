# add_gauge_module(<deliverable> MODULE_NAME <name.gau> [OPTIONAL] [UNPLACED]
#                  SOURCES <src>...
#                  [DEFINITIONS <def>...])
#
# Builds one deliverable as a shared library <deliverable>.gau in the module
# directory. The library carries its module name (SONAME on ELF, the export
# directory name on Windows) and exports only Linkage and ImportTable (and,
# off Windows, its bitmap table). Its bitmaps come from the artwork generator.
# On Windows it carries a version resource of the project's version.
#
# OPTIONAL modules are helpers shipped beside the panel's instruments, not
# instruments themselves: they land in ${PANEL_OPTIONAL_MODULE_DIR} instead,
# so the module directory (what the host and the tests call "the built
# modules") holds the instruments only.
#
# UNPLACED instruments are gauges the default panel (panels/default/panel.cfg)
# has no place for, such as a new one made by tools/new_gauge.sh: they are built
# like the others, and the Windows dist carries them with their
# panel_gauges.cfg line commented out, for the user to place.
set(PANEL_OPTIONAL_MODULE_DIR ${CMAKE_BINARY_DIR}/optional)
if(WIN32)
  enable_language(RC)
endif()

function(add_gauge_module deliverable)
  cmake_parse_arguments(ARG "OPTIONAL;UNPLACED" "MODULE_NAME" "SOURCES;DEFINITIONS" ${ARGN})
  if(NOT ARG_MODULE_NAME)
    message(FATAL_ERROR "add_gauge_module(${deliverable}): MODULE_NAME is required")
  endif()
  set(target gauge_${deliverable})
  set(out_dir ${PANEL_MODULE_DIR})
  if(ARG_OPTIONAL)
    set(out_dir ${PANEL_OPTIONAL_MODULE_DIR})
  endif()
  add_library(${target} SHARED ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE frame)
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  target_compile_options(${target} PRIVATE -fvisibility=hidden)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    NO_SONAME ON
    OUTPUT_NAME ${deliverable}
    SUFFIX ".gau"
    LIBRARY_OUTPUT_DIRECTORY ${out_dir}
    RUNTIME_OUTPUT_DIRECTORY ${out_dir})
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
    # Version resource: the project's version, as Explorer and installers show it.
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${deliverable}_version.rc)
    set(v ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
    file(CONFIGURE OUTPUT ${rc} CONTENT "// Written by cmake/GaugeModule.cmake.
1 VERSIONINFO
FILEVERSION ${v}
PRODUCTVERSION ${v}
FILEFLAGSMASK 0x3F
FILEFLAGS 0x0
FILEOS 0x40004
FILETYPE 0x2
FILESUBTYPE 0x0
BEGIN
  BLOCK \"StringFileInfo\"
  BEGIN
    BLOCK \"040904B0\"
    BEGIN
      VALUE \"FileDescription\", \"Regional jet panel gauge ${deliverable}\"
      VALUE \"FileVersion\", \"${PROJECT_VERSION}\"
      VALUE \"InternalName\", \"${ARG_MODULE_NAME}\"
      VALUE \"OriginalFilename\", \"${deliverable}.gau\"
      VALUE \"ProductName\", \"Regional jet panel\"
      VALUE \"ProductVersion\", \"${PROJECT_VERSION}\"
    END
  END
  BLOCK \"VarFileInfo\"
  BEGIN
    VALUE \"Translation\", 0x409, 1200
  END
END
")
    target_sources(${target} PRIVATE ${rc})
  else()
    # -Bsymbolic: the module binds its own ImportTable and Linkage even when the
    # loading program exports symbols of the same names.
    target_link_options(${target} PRIVATE -Wl,-soname,${ARG_MODULE_NAME} -Wl,-Bsymbolic)
  endif()
  if(COMMAND gauge_attach_artwork)
    gauge_attach_artwork(${target} ${deliverable})
  endif()
  if(ARG_UNPLACED)
    set_property(GLOBAL APPEND PROPERTY PANEL_UNPLACED_DELIVERABLES ${deliverable})
  endif()
  if(ARG_OPTIONAL)
    set_property(GLOBAL APPEND PROPERTY PANEL_OPTIONAL_DELIVERABLES ${deliverable})
  else()
    set_property(GLOBAL APPEND PROPERTY PANEL_DELIVERABLES ${deliverable})
  endif()
endfunction()
