# The real readers' tests. Each Python script checks several properties, and each property is its own test entry,
# interop.<script>.<property>; the scripts name them (script --list), read when ctest starts, so that the list
# follows the scripts. KiCad's pcbnew module is built for Debian's own python3, whatever python3 comes first on the
# PATH.
add_test(NAME interop.pcb_rnd_reads_boards
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/pcb_rnd_reads_boards.sh $<TARGET_FILE:tessoval-convert>
                 ${PROJECT_SOURCE_DIR}/examples/lettering.bmp)

# kicad_reads_footprints, kicad_reads_lettering: pcbnew loads the tracks and the lettering.
# outlines_read_back: KiCad, librsvg, ezdxf and gerbv read the outlines back, exactly the ink at every pixel centre.
# cad_formats_read_back: gerbv and ezdxf read Gerber tracks, board outlines, every layer's name and X2 attributes;
#   the mask opening in KiCad, SVG and DXF is the copper again.
# svg_renders: an XML parser and librsvg read the drawings of tracks.
# kicad_checks_boards: kicad-cli checks, upgrades and plots boards made of the footprints.
# kicad_pads: pcbnew loads copper art as pads, exactly the ink a pad a region; kicad-cli checks boards of their net.
# layers_read_back: KiCad, librsvg and ezdxf read each layer of one artwork made three ways, exactly its ink.
# curves_read_back: librsvg and KiCad read the curves back, near the exact outlines and crossing nowhere.
# mask_margin_read_back: KiCad, ezdxf and the SVG's paths find every opening grown by --mask-margin, no further.
# gerber_sets: gerbv draws each file of a Gerber set as its layer; the job file and the names are KiCad's.
# kicad_export_compare: kicad-cli's Gerber export of our KiCad board, drawn by gerbv, is our Gerber set layer by
#   layer.
# drills_read_back: KiCad loads round marks as holes (drc: the outline whole), gerbv draws the Gerber set's drill
#   file where KiCad has them, ezdxf finds them as circles; marks that are not round are refused.
# halftone_read_back: KiCad and gerbv read a grey ramp's half-tone: every dot, gap, hole and web within the
#   maker's rules, measured on the circles; each tenth covered as dark as it is; ezdxf and the SVG hold the same
#   circles; flat grey, white and black.
set(interop_scripts kicad_reads_footprints kicad_reads_lettering outlines_read_back cad_formats_read_back
    svg_renders kicad_checks_boards kicad_pads layers_read_back curves_read_back mask_margin_read_back gerber_sets
    drills_read_back kicad_export_compare halftone_read_back)
set(interop_tests ${CMAKE_CURRENT_BINARY_DIR}/interop_tests.cmake)
file(GENERATE OUTPUT ${interop_tests} CONTENT
"set(interop_python /usr/bin/python3)
set(interop_folder ${CMAKE_CURRENT_LIST_DIR})
set(interop_converter $<TARGET_FILE:tessoval-convert>)
set(interop_scripts ${interop_scripts})
include(${CMAKE_CURRENT_LIST_DIR}/discover.cmake)
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${interop_tests})

# The choice scripts/install-deps makes, tried on a table of machines by its dry run.
add_test(NAME interop.install_deps_chooses_kicad
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/install_deps_chooses_kicad.py
                 ${PROJECT_SOURCE_DIR}/scripts/install-deps)
