# The `dist` target of a 32-bit Windows build: the modules as the simulator
# installs them, in <build>/dist/panel/:
#   <deliverable>.gau    one file per deliverable. The simulator loads a gauge by
#                        file name from panel.cfg, and eleven modules call
#                        themselves TARVELO.gau, so the files carry the
#                        deliverable names; the module name stays inside.
#   panel_gauges.cfg     a panel.cfg window section placing every gauge at its
#                        bitmap size: gaugeNN=<deliverable>!<gauge name>, x, y, w, h
#   README.txt           how to install them (docs/windows.md has the long form)
#
# Included by the top-level CMakeLists after every module is defined. The same
# file runs as a script (cmake -P) to gather the files at build time.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  # -DMANIFEST=<file of "deliverable|module file|background bmp|module name" lines>
  # -DOUT=<dist directory>
  file(STRINGS ${MANIFEST} lines)
  file(REMOVE_RECURSE ${OUT}/panel)
  file(MAKE_DIRECTORY ${OUT}/panel)
  set(row_limit 1024)
  set(x 0)
  set(y 0)
  set(row_height 0)
  set(panel_width 0)
  set(index 0)
  set(gauges "")
  foreach(line IN LISTS lines)
    string(REPLACE "|" ";" fields "${line}")
    list(GET fields 0 deliverable)
    list(GET fields 1 module_file)
    list(GET fields 2 background)
    list(GET fields 3 module_name)
    file(COPY_FILE ${module_file} ${OUT}/panel/${deliverable}.gau)
    # Gauge size: the background bitmap's (BITMAPINFOHEADER width and height).
    set(w 100)
    set(h 100)
    if(EXISTS ${background})
      file(READ ${background} header OFFSET 18 LIMIT 8 HEX)
      foreach(part w h)
        if(part STREQUAL "w")
          set(at 0)
        else()
          set(at 8)
        endif()
        string(SUBSTRING "${header}" ${at} 8 le)
        string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" be "${le}")
        math(EXPR value "0x${be}")
        if(value GREATER 2147483647)  # top-down bitmaps store a negative height
          math(EXPR value "4294967296 - ${value}")
        endif()
        set(${part} ${value})
      endforeach()
    endif()
    if(x GREATER 0)
      math(EXPR right "${x} + ${w}")
      if(right GREATER row_limit)
        math(EXPR y "${y} + ${row_height} + 8")
        set(x 0)
        set(row_height 0)
      endif()
    endif()
    string(REGEX REPLACE "\\.gau$" "" gauge_name "${module_name}")
    if(index LESS 10)
      set(number "0${index}")
    else()
      set(number "${index}")
    endif()
    string(APPEND gauges "gauge${number}=${deliverable}!${gauge_name}, ${x}, ${y}, ${w}, ${h}\n")
    math(EXPR index "${index} + 1")
    math(EXPR right "${x} + ${w}")
    if(right GREATER panel_width)
      set(panel_width ${right})
    endif()
    if(h GREATER row_height)
      set(row_height ${h})
    endif()
    math(EXPR x "${x} + ${w} + 8")
  endforeach()
  math(EXPR panel_height "${y} + ${row_height}")
  file(WRITE ${OUT}/panel/panel_gauges.cfg
"// Regional jet panel: every gauge of this build on one window, each at the
// size of its artwork. Merge into the aircraft's panel.cfg (renumber Window00
// if the panel has windows already) and move the gauges where they belong.
[Window Titles]
Window00=Regional jet instruments

[Window00]
size_mm=${panel_width},${panel_height}
position=0
visible=1
ident=MAIN_PANEL

${gauges}")
  file(WRITE ${OUT}/panel/README.txt
"Regional jet panel gauges (32-bit Windows)

Copy every .gau file of this directory into the aircraft's panel folder
(<simulator>/Aircraft/<aircraft>/panel/), next to its panel.cfg, and add the
gauge lines of panel_gauges.cfg to a window section of that panel.cfg.
The gauges are addressed as <file name>!<gauge name>, e.g. compass!TARVELO.
Keep the file names: eleven modules carry the same module name (TARVELO.gau)
and are told apart only by their file names.
")
  return()
endif()

if(NOT (WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4))
  return()
endif()

get_property(deliverables GLOBAL PROPERTY PANEL_DELIVERABLES)
list(SORT deliverables)
set(manifest_lines "")
set(dist_depends "")
foreach(d IN LISTS deliverables)
  set(target gauge_${d})
  get_target_property(module_name ${target} PANEL_MODULE_NAME)
  get_target_property(target_dir ${target} BINARY_DIR)
  set(background ${target_dir}/art/${d}/0100.bmp)
  string(APPEND manifest_lines "${d}|$<TARGET_FILE:${target}>|${background}|${module_name}\n")
  list(APPEND dist_depends ${target})
endforeach()
set(manifest ${CMAKE_BINARY_DIR}/dist_manifest.txt)
file(GENERATE OUTPUT ${manifest} CONTENT "${manifest_lines}")

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/dist/panel/panel_gauges.cfg
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DOUT=${CMAKE_BINARY_DIR}/dist
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${dist_depends} ${manifest} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Gathering the modules for the simulator in dist/panel"
  VERBATIM)
add_custom_target(dist ALL DEPENDS ${CMAKE_BINARY_DIR}/dist/panel/panel_gauges.cfg)
