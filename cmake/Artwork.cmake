# gauge_attach_artwork(<target> <deliverable>)
#
# Generates the bitmaps of <deliverable> with artgen into
# ${CMAKE_CURRENT_BINARY_DIR}/art/<deliverable> and puts them into <target>:
# natively as the exported GaugeBitmaps table (bitmaps.cpp), on Windows as
# BITMAP resources (bitmaps.rc, compiled by windres).
#
# A native build runs its own artgen. A cross build cannot, so it takes the
# artgen of a native build from the cache variable GAUGE_ARTGEN, e.g.
#   cmake ... -DGAUGE_ARTGEN=/path/to/build/default/bin/artgen

if(CMAKE_CROSSCOMPILING)
  find_program(GAUGE_ARTGEN artgen
               HINTS ${CMAKE_SOURCE_DIR}/build/default/bin
               DOC "artgen of a native build, to draw the bitmaps of a cross build")
  if(GAUGE_ARTGEN)
    if(WIN32)
      enable_language(RC)
    endif()
  else()
    message(WARNING "GAUGE_ARTGEN is not set: the modules are built without their bitmaps. "
                    "Build artgen natively and pass -DGAUGE_ARTGEN=<path to artgen>.")
  endif()
endif()

function(gauge_attach_artwork target deliverable)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/art/${deliverable})
  if(CMAKE_CROSSCOMPILING)
    if(NOT GAUGE_ARTGEN)
      return()
    endif()
    set(artgen ${GAUGE_ARTGEN})
    set(artgen_dep ${GAUGE_ARTGEN})
  else()
    set(artgen $<TARGET_FILE:artgen>)
    set(artgen_dep artgen)
  endif()
  add_custom_command(
    OUTPUT ${out}/bitmaps.cpp ${out}/bitmaps.rc
    COMMAND ${artgen} ${deliverable} ${out}
    DEPENDS ${artgen_dep}
    COMMENT "Drawing the bitmaps of ${deliverable}"
    VERBATIM)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    target_sources(${target} PRIVATE ${out}/bitmaps.rc)
  else()
    target_sources(${target} PRIVATE ${out}/bitmaps.cpp)
  endif()
endfunction()
