# The `dist` target of a 32-bit Windows build: the modules as the simulator
# installs them, in <build>/dist/panel/:
#   <deliverable>.gau     one file per instrument. The simulator loads a gauge by
#                         file name from panel.cfg, and eleven modules call
#                         themselves TARVELO.gau, so the files carry the
#                         deliverable names; the module name stays inside.
#   screens_power.gau     the optional helper that switches the screens on
#                         while the avionics are powered
#   panel_background.bmp  the cockpit the gauges sit on (panels/default/art.cpp)
#   panel_gauges.cfg      a panel.cfg window section: the default panel's
#                         layout, every gauge line with its width and height,
#                         and the helper
#   README.txt            what to copy where and what the screens need (CRLF)
#
# Included by the top-level CMakeLists after every module is defined. The same
# file runs as a script (cmake -P) to gather the files at build time.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  # -DMANIFEST=<file of "deliverable|module file|background bmp|module name" lines>
  # -DOPTIONAL_MANIFEST=<the same for the optional helpers>
  # -DPANEL_CFG=<panels/default/panel.cfg> -DPANEL_BMP=<its background, or "">
  # -DVERSION=<project version> -DOUT=<dist directory>
  set(crlf "\r\n")
  file(REMOVE_RECURSE ${OUT}/panel)
  file(MAKE_DIRECTORY ${OUT}/panel)

  # Each module's file and gauge size (BITMAPINFOHEADER width and height of
  # its background bitmap).
  function(read_manifest manifest prefix)
    file(STRINGS ${manifest} lines)
    set(names "")
    foreach(line IN LISTS lines)
      string(REPLACE "|" ";" fields "${line}")
      list(GET fields 0 deliverable)
      list(GET fields 1 module_file)
      list(GET fields 2 background)
      list(GET fields 3 module_name)
      file(COPY_FILE ${module_file} ${OUT}/panel/${deliverable}.gau)
      set(w 1)
      set(h 1)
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
      string(REGEX REPLACE "\\.gau$" "" gauge_name "${module_name}")
      set(size_${deliverable} ${w} ${h} PARENT_SCOPE)
      set(gauge_${deliverable} ${gauge_name} PARENT_SCOPE)
      list(APPEND names ${deliverable})
    endforeach()
    set(${prefix}_names ${names} PARENT_SCOPE)
  endfunction()
  read_manifest(${MANIFEST} instrument)
  read_manifest(${OPTIONAL_MANIFEST} helper)

  # The default panel's window and gauge lines, with every size written out.
  file(STRINGS ${PANEL_CFG} cfg_lines)
  set(window_size "")
  set(gauges "")
  set(number 0)
  set(placed "")
  foreach(line IN LISTS cfg_lines)
    if(line MATCHES "^size_mm=([0-9]+),([0-9]+)")
      set(window_size "${CMAKE_MATCH_1},${CMAKE_MATCH_2}")
    elseif(line MATCHES
           "^gauge([0-9]+)=([A-Za-z0-9_]+)!([A-Za-z0-9_]+), *(-?[0-9]+), *(-?[0-9]+)(, *([0-9]+))?(, *([0-9]+))?")
      set(deliverable ${CMAKE_MATCH_2})
      set(x ${CMAKE_MATCH_4})
      set(y ${CMAKE_MATCH_5})
      set(w "${CMAKE_MATCH_7}")
      set(h "${CMAKE_MATCH_9}")
      if(NOT DEFINED size_${deliverable})
        message(FATAL_ERROR "${PANEL_CFG} places ${deliverable}, which this build does not make")
      endif()
      list(GET size_${deliverable} 0 bw)
      list(GET size_${deliverable} 1 bh)
      if(w STREQUAL "")
        set(w ${bw})
        set(h ${bh})
      elseif(h STREQUAL "")
        math(EXPR h "(${w} * ${bh} + ${bw} / 2) / ${bw}")
      endif()
      if(number LESS 10)
        set(nn "0${number}")
      else()
        set(nn "${number}")
      endif()
      string(APPEND gauges
             "gauge${nn}=${deliverable}!${gauge_${deliverable}}, ${x}, ${y}, ${w}, ${h}${crlf}")
      list(APPEND placed ${deliverable})
      math(EXPR number "${number} + 1")
    endif()
  endforeach()
  foreach(d IN LISTS instrument_names)
    if(NOT d IN_LIST placed)
      message(FATAL_ERROR "${PANEL_CFG} has no place for ${d}")
    endif()
  endforeach()
  # The helpers last: invisible, one pixel in the top-left corner.
  foreach(d IN LISTS helper_names)
    if(number LESS 10)
      set(nn "0${number}")
    else()
      set(nn "${number}")
    endif()
    string(APPEND gauges "gauge${nn}=${d}!${gauge_${d}}, 0, 0, 1, 1${crlf}")
    math(EXPR number "${number} + 1")
  endforeach()

  set(file_line "")
  if(EXISTS "${PANEL_BMP}")
    file(COPY_FILE ${PANEL_BMP} ${OUT}/panel/panel_background.bmp)
    set(file_line "file=panel_background.bmp${crlf}")
  endif()
  file(WRITE ${OUT}/panel/panel_gauges.cfg
       "// Regional jet panel ${VERSION}: the main instrument panel as designed, every${crlf}"
       "// gauge on the cockpit artwork of panel_background.bmp. Merge into the${crlf}"
       "// aircraft's panel.cfg (renumber Window00 if the panel has windows already).${crlf}"
       "[Window Titles]${crlf}"
       "Window00=Regional jet main panel${crlf}"
       "${crlf}"
       "[Window00]${crlf}"
       "${file_line}"
       "size_mm=${window_size}${crlf}"
       "position=0${crlf}"
       "visible=1${crlf}"
       "ident=MAIN_PANEL${crlf}"
       "${crlf}"
       "${gauges}")

  set(readme
      "Regional jet panel gauges ${VERSION} (32-bit Windows)"
      ""
      "WHAT IS HERE"
      "  fourteen .gau files   the instruments: primary flight display (pfd.gau),"
      "                        navigation display, upper and lower EICAS, two radio"
      "                        panels, position display, standby attitude, standby"
      "                        combined instrument, compass, stall warning light and"
      "                        three push buttons"
      "  screens_power.gau     optional helper: switches the display screens on while"
      "                        the avionics are powered (see THE SCREENS)"
      "  panel_background.bmp  the cockpit panel the gauges sit on"
      "  panel_gauges.cfg      the panel window that places everything"
      ""
      "INSTALLING"
      "1. Copy every file of this folder into the aircraft's panel folder, next to"
      "   its panel.cfg, for example"
      "     C:\\<simulator folder>\\Aircraft\\<aircraft>\\panel\\"
      "   Keep the file names: eleven modules carry the same module name"
      "   (TARVELO.gau) and are told apart only by their file names."
      "2. Merge panel_gauges.cfg into that panel.cfg: add its [Window00] section"
      "   (renumbered if the panel has windows already) and its title line under"
      "   [Window Titles]. The gauges are addressed as <file name>!<gauge name>,"
      "   e.g. compass!TARVELO."
      "3. The radio panels and the position display play the simulator's own"
      "   click sound, sound\\CLICK.WAV under the simulator folder, e.g."
      "     C:\\<simulator folder>\\sound\\CLICK.WAV"
      ""
      "THE SCREENS"
      "The primary flight display, the navigation display and the two EICAS"
      "screens show only while the panel variable named \"display\" is not 0, and"
      "each of them sets it to 0 when it first draws, so they start dark."
      "screens_power.gau (the last gauge line of panel_gauges.cfg) writes 1 into"
      "\"display\" on every panel update while the avionics master switch is on"
      "(host token 440, 0x1B8), and 0 once when it goes off: switch the avionics"
      "on and the screens light. Without screens_power.gau something else must"
      "write \"display\", or the four screens stay dark."
      "The radio panels and the position display have their own PWR buttons at"
      "their top corners and start switched off."
      "")
  # One list element a line (so no line may hold a semicolon).
  string(REPLACE ";" "${crlf}" readme "${readme}")
  file(WRITE ${OUT}/panel/README.txt "${readme}")
  return()
endif()

if(NOT (WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4))
  return()
endif()

function(dist_manifest property file)
  get_property(names GLOBAL PROPERTY ${property})
  list(SORT names)
  set(lines "")
  set(targets "")
  foreach(d IN LISTS names)
    set(target gauge_${d})
    get_target_property(module_name ${target} PANEL_MODULE_NAME)
    get_target_property(target_dir ${target} BINARY_DIR)
    set(background ${target_dir}/art/${d}/0100.bmp)
    string(APPEND lines "${d}|$<TARGET_FILE:${target}>|${background}|${module_name}\n")
    list(APPEND targets ${target})
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${lines}")
  set(dist_targets ${dist_targets} ${targets} PARENT_SCOPE)
endfunction()
set(dist_targets "")
set(manifest ${CMAKE_BINARY_DIR}/dist_manifest.txt)
set(optional_manifest ${CMAKE_BINARY_DIR}/dist_optional_manifest.txt)
dist_manifest(PANEL_DELIVERABLES ${manifest})
dist_manifest(PANEL_OPTIONAL_DELIVERABLES ${optional_manifest})

# The panel's background, drawn by the native build's artgen.
set(panel_cfg ${CMAKE_SOURCE_DIR}/panels/default/panel.cfg)
set(panel_bmp "")
set(panel_bmp_dep "")
if(GAUGE_ARTGEN)
  set(panel_art ${CMAKE_BINARY_DIR}/panel_art)
  set(panel_bmp ${panel_art}/0100.bmp)
  set(panel_bmp_dep ${panel_bmp})
  add_custom_command(
    OUTPUT ${panel_bmp}
    COMMAND ${GAUGE_ARTGEN} panel_default ${panel_art}
    DEPENDS ${GAUGE_ARTGEN}
    COMMENT "Drawing the panel's background"
    VERBATIM)
endif()

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/dist/panel/panel_gauges.cfg
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DOPTIONAL_MANIFEST=${optional_manifest}
          -DPANEL_CFG=${panel_cfg} -DPANEL_BMP=${panel_bmp} -DVERSION=${PROJECT_VERSION}
          -DOUT=${CMAKE_BINARY_DIR}/dist -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${dist_targets} ${manifest} ${optional_manifest} ${panel_cfg} ${panel_bmp_dep}
          ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Gathering the modules for the simulator in dist/panel"
  VERBATIM)
add_custom_target(dist ALL DEPENDS ${CMAKE_BINARY_DIR}/dist/panel/panel_gauges.cfg)
