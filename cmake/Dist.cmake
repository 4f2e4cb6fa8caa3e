# The `dist` target of a 32-bit Windows build: what a simmer installs, in
# <build>/dist/ (tools/release.sh zips it):
#   README.txt            which simulators, what to copy where, merging the
#                         window into a panel.cfg, the screens, troubleshooting,
#                         uninstalling (Windows text, CRLF)
#   sound/CLICK.WAV       the click sound the radio panels and the position
#                         display play (artgen draws it like the bitmaps)
# and in <build>/dist/panel/:
#   <deliverable>.gau     one file per instrument. The simulator loads a gauge by
#                         file name from panel.cfg, and eleven modules call
#                         themselves TARVELO.gau, so the files carry the
#                         deliverable names; the module name stays inside.
#   screens_power.gau     the optional helper that switches the screens on
#                         while the avionics are powered
#   panel_background.bmp  the cockpit the gauges sit on (panels/default/art.cpp)
#   panel_gauges.cfg      a panel.cfg window section: the default panel's
#                         layout, every gauge line with its width and height,
#                         and the helper (an UNPLACED gauge's line, see
#                         GaugeModule.cmake, is there commented out)
#
# Included by the top-level CMakeLists after every module is defined. The same
# file runs as a script (cmake -P) to gather the files at build time.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  # -DMANIFEST=<file of "deliverable|module file|background bmp|module name" lines>
  # -DOPTIONAL_MANIFEST=<the same for the optional helpers>
  # -DPANEL_CFG=<panels/default/panel.cfg> -DPANEL_BMP=<its background, or "">
  # -DCLICK_WAV=<the click sound, or ""> -DVERSION=<project version> -DOUT=<dist directory>
  # -DUNPLACED=<comma-separated instruments panel.cfg need not place, or "">
  set(crlf "\r\n")
  file(REMOVE_RECURSE ${OUT}/panel ${OUT}/sound ${OUT}/README.txt)
  file(MAKE_DIRECTORY ${OUT}/panel)
  if(EXISTS "${CLICK_WAV}")
    file(MAKE_DIRECTORY ${OUT}/sound)
    file(COPY_FILE ${CLICK_WAV} ${OUT}/sound/CLICK.WAV)
  endif()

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
  string(REPLACE "," ";" unplaced "${UNPLACED}")
  foreach(d IN LISTS instrument_names)
    if(d IN_LIST placed)
      continue()
    endif()
    if(NOT d IN_LIST unplaced)
      message(FATAL_ERROR "${PANEL_CFG} has no place for ${d}")
    endif()
    # A gauge of the user's own: its line with its size, to be given a place
    # and a number.
    list(GET size_${d} 0 bw)
    list(GET size_${d} 1 bh)
    string(APPEND gauges
           "// Not placed yet: give it a number and its x, y on the panel, and remove the //${crlf}"
           "// gaugeNN=${d}!${gauge_${d}}, X, Y, ${bw}, ${bh}${crlf}")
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

  # A window ident of its own: merged into an aircraft's panel.cfg, the window
  # must not take over the ident of the aircraft's main panel.
  set(WINDOW_IDENT 27600)
  set(file_line "")
  if(EXISTS "${PANEL_BMP}")
    file(COPY_FILE ${PANEL_BMP} ${OUT}/panel/panel_background.bmp)
    set(file_line "file=panel_background.bmp${crlf}")
  endif()
  file(WRITE ${OUT}/panel/panel_gauges.cfg
       "// Regional jet panel ${VERSION}: the main instrument panel as designed, every${crlf}"
       "// gauge on the cockpit artwork of panel_background.bmp. Merge into the${crlf}"
       "// aircraft's panel.cfg: renumber Window00 (here and under [Window Titles])${crlf}"
       "// to the next free window number, and keep ident unique (README.txt).${crlf}"
       "[Window Titles]${crlf}"
       "Window00=Regional jet main panel${crlf}"
       "${crlf}"
       "[Window00]${crlf}"
       "${file_line}"
       "size_mm=${window_size}${crlf}"
       "position=0${crlf}"
       "visible=1${crlf}"
       "ident=${WINDOW_IDENT}${crlf}"
       "${crlf}"
       "${gauges}")

  set(readme
      "Regional jet panel gauges ${VERSION} (32-bit Windows)"
      ""
      "The instrument panel of a twin-engine regional jet for the simulator:"
      "primary flight display, navigation display, upper and lower EICAS, two"
      "radio panels, a position display, standby attitude, standby combined"
      "instrument, compass, stall warning light and three push buttons."
      ""
      "WHAT IS HERE"
      "  README.txt                  this file"
      "  SHA256SUMS.txt              the SHA-256 checksum of every other file"
      "  panel\\*.gau                 the fourteen instruments and the optional"
      "                              screens_power.gau (see THE SCREENS)"
      "  panel\\panel_background.bmp  the cockpit panel the gauges sit on"
      "  panel\\panel_gauges.cfg      the panel window that places everything,"
      "                              to merge into the aircraft's panel.cfg"
      "  sound\\CLICK.WAV             the click sound of the radio panels and"
      "                              the position display"
      ""
      "WHICH SIMULATORS"
      "The .gau files are 32-bit Windows gauge modules of the classic gauge"
      "interface. Only 32-bit versions of the simulator load them: Flight"
      "Simulator 2004, Flight Simulator X (boxed or Steam Edition) and 32-bit"
      "simulators with the same panel system, such as Prepar3D v1 to v3."
      "64-bit-only versions cannot load 32-bit modules at all: Prepar3D v4 and"
      "later, and Microsoft Flight Simulator 2020 and 2024 (which has no .gau"
      "gauges). There the gauges stay invisible, and no setting changes that."
      ""
      "INSTALLING"
      "1. Find the aircraft's panel folder, next to its panel.cfg:"
      "     C:\\<simulator folder>\\SimObjects\\Airplanes\\<aircraft>\\panel\\"
      "   (Flight Simulator X, Prepar3D), or"
      "     C:\\<simulator folder>\\Aircraft\\<aircraft>\\panel\\"
      "   (Flight Simulator 2004). Make a copy of panel.cfg first."
      "2. Copy every file of this package's panel folder into it. Keep the file"
      "   names: eleven modules carry the same module name (TARVELO.gau) and are"
      "   told apart only by their file names. (The simulator's shared Gauges"
      "   folder works too, but names like compass.gau may clash there with"
      "   other aircraft's gauges.)"
      "3. Merge panel_gauges.cfg into panel.cfg (next section)."
      "4. The click sound: the radio panels and the position display play"
      "     C:\\<simulator folder>\\sound\\CLICK.WAV"
      "   If the simulator has a CLICK.WAV there already, keep it (other"
      "   aircraft may use it). Only where it is missing, copy sound\\CLICK.WAV"
      "   of this package there."
      ""
      "MERGING INTO AN EXISTING PANEL.CFG"
      "Open panel.cfg and panel_gauges.cfg in Notepad. panel_gauges.cfg holds"
      "a line for [Window Titles] and one window section, [Window00]."
      "a. Window number: find the highest [WindowNN] section in panel.cfg (for"
      "   example [Window04]). Paste the [Window00] section of panel_gauges.cfg"
      "   at the end of panel.cfg and renumber it to the next free number"
      "   ([Window05]). Under [Window Titles], add the title line with the same"
      "   number: Window05=Regional jet main panel. Two windows with the same"
      "   number clash: the simulator shows only one of them."
      "b. ident: every window needs an ident no other window of the panel has."
      "   Ours is ident=27600. If panel.cfg has 27600 already, pick any other"
      "   number from 10000 up that it does not use. To make this the aircraft's"
      "   main panel instead of an extra window, write ident=MAIN_PANEL here and"
      "   delete the old main window's section (and its title line), or change"
      "   the old window's ident to a free number: two MAIN_PANEL windows clash."
      "c. The gaugeNN lines stay as they are: they are numbered within their own"
      "   window. A line reads gaugeNN=<file name>!<gauge name>, x, y, w, h:"
      "   compass!TARVELO names compass.gau."
      "d. The window opens from the simulator's View menu under its title."
      ""
      "THE SCREENS"
      "The primary flight display, the navigation display and the two EICAS"
      "screens show only while the panel variable named \"display\" is not 0, and"
      "each of them sets it to 0 when it first draws, so they start dark."
      "screens_power.gau (the last gauge line of panel_gauges.cfg) writes 1 into"
      "\"display\" on every panel update while the avionics master switch is on"
      "(host token 440, 0x1B8), and 0 once when it goes off: switch the avionics"
      "on and the screens light. Without screens_power.gau another component"
      "must write \"display\" (an aircraft's own avionics gauge or a script), or"
      "the four screens stay dark."
      "The radio panels and the position display have their own PWR buttons at"
      "their top corners and start switched off."
      ""
      "TROUBLESHOOTING"
      "A gauge does not show:"
      "  - Is the simulator a 32-bit version (WHICH SIMULATORS)?"
      "  - Is the .gau file in the panel folder under the name its gauge line"
      "    gives (compass!TARVELO needs compass.gau)? Windows may hide the"
      "    extension: turn on File name extensions in Explorer's View menu."
      "  - Is the window open (View menu, its title) and does its number appear"
      "    only once in panel.cfg, under [Window Titles] and as a section?"
      "  - Is the file damaged? In a Command Prompt in the unpacked folder,"
      "      certutil -hashfile panel\\compass.gau SHA256"
      "    must print the value SHA256SUMS.txt gives for it."
      "A dark screen:"
      "  - The PFD, the navigation display and the EICAS need \"display\" (THE"
      "    SCREENS): is screens_power.gau installed with its gauge line, and is"
      "    the avionics master switch on?"
      "  - The radio panels and the position display: click their PWR button."
      "No click sound:"
      "  - Does C:\\<simulator folder>\\sound\\CLICK.WAV exist? If not, copy the"
      "    one of this package there (INSTALLING, step 4)."
      "  - Only the radio panels and the position display click. Windows plays"
      "    the file, so the volume is the simulator's slider in the Windows"
      "    volume mixer, not the simulator's own sound settings."
      ""
      "UNINSTALLING"
      "1. Put back the copy of panel.cfg you made, or delete the window section"
      "   you added and its line under [Window Titles] (and give the old main"
      "   window its ident=MAIN_PANEL back if you changed it)."
      "2. Delete the fifteen .gau files and panel_background.bmp from the"
      "   aircraft's panel folder."
      "3. If you copied CLICK.WAV into the simulator's sound folder because it"
      "   had none, delete it there."
      "The gauges write nothing else: no settings, no registry entries."
      "")
  # One list element a line (so no line may hold a semicolon).
  string(REPLACE ";" "${crlf}" readme "${readme}")
  file(WRITE ${OUT}/README.txt "${readme}")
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
get_property(unplaced GLOBAL PROPERTY PANEL_UNPLACED_DELIVERABLES)
string(REPLACE ";" "," unplaced "${unplaced}")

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

# The click sound, synthesised by the same artgen.
set(click_wav "")
if(GAUGE_ARTGEN)
  set(click_wav ${CMAKE_BINARY_DIR}/sound/CLICK.WAV)
  add_custom_command(
    OUTPUT ${click_wav}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/sound
    COMMAND ${GAUGE_ARTGEN} --click-sound ${click_wav}
    DEPENDS ${GAUGE_ARTGEN}
    COMMENT "Making the click sound"
    VERBATIM)
endif()

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/dist/panel/panel_gauges.cfg
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DOPTIONAL_MANIFEST=${optional_manifest}
          -DPANEL_CFG=${panel_cfg} -DPANEL_BMP=${panel_bmp} -DCLICK_WAV=${click_wav}
          -DVERSION=${PROJECT_VERSION} "-DUNPLACED=${unplaced}"
          -DOUT=${CMAKE_BINARY_DIR}/dist -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${dist_targets} ${manifest} ${optional_manifest} ${panel_cfg} ${panel_bmp_dep}
          ${click_wav} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Gathering the modules for the simulator in dist/panel"
  VERBATIM)
add_custom_target(dist ALL DEPENDS ${CMAKE_BINARY_DIR}/dist/panel/panel_gauges.cfg)
