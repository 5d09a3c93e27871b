#!/usr/bin/python3
# A real reader: KiCad's own pcbnew loads the footprints the converter writes, and must find exactly the tracks
# the pictures hold, in order, on the mapped layer, at the chosen width, the picture's centre at the origin.
# Run with Debian's python3, for which the kicad package installs pcbnew.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artwork  # noqa: E402
import kicad  # noqa: E402
import properties  # noqa: E402
from kicad import pcbnew  # noqa: E402

NM_PER_MIL = 25400
KICAD_LAYERS = {1: pcbnew.F_Cu, 2: pcbnew.In1_Cu, 3: pcbnew.In2_Cu, 4: pcbnew.In3_Cu, 5: pcbnew.In4_Cu,
                6: pcbnew.B_Cu, 7: pcbnew.F_SilkS, 8: pcbnew.B_SilkS, 9: pcbnew.In5_Cu, 10: pcbnew.In6_Cu,
                11: pcbnew.Edge_Cuts, 12: pcbnew.Dwgs_User}
PICTURES = {"lettering.pbm": artwork.lettering(), "speckle.pgm": artwork.speckle(131, 17, 7)}
# picture, layer, width in mil, options
CASES = [("lettering.pbm", 1, 1, []), ("lettering.pbm", 7, 10, []), ("speckle.pgm", 6, 3, []),
         ("speckle.pgm", 9, 99, []), ("lettering.pbm", 11, 4, []), ("lettering.pbm", 12, 2, []),
         ("lettering.pbm", 8, 6, ["--mirror"]), ("speckle.pgm", 2, 5, ["--negative"]),
         ("speckle.pgm", 10, 7, ["--negative", "--mirror"]), ("speckle.pgm", 1, 2, ["--threshold", "100"]),
         ("speckle.pgm", 7, 8, ["--threshold", "200", "--negative", "--mirror"])]


def expected_lines(rows, width):
    """Start and end in nm and the width: pixel centres at ((c - (W-1)/2) t, (r - (H-1)/2) t) mil."""
    w, h = len(rows[0]), len(rows)
    half = NM_PER_MIL // 2
    return [((2 * c1 - w + 1) * width * half, (2 * r1 - h + 1) * width * half,
             (2 * c2 - w + 1) * width * half, (2 * r2 - h + 1) * width * half, width * NM_PER_MIL)
            for (c1, r1), (c2, r2) in artwork.runs(rows)]


def footprints(converter, folder):
    """Each case converted and loaded: (label, layer, the ink's rows, tracks reported, footprint name, loaded)."""
    library = os.path.join(folder, "art.pretty")
    os.mkdir(library)
    for name, rows in PICTURES.items():
        (artwork.write_pbm if name.endswith(".pbm") else artwork.write_pgm)(os.path.join(folder, name), rows)
    for index, (picture, layer, width, options) in enumerate(CASES):
        footprint = "%s_%d" % (picture.split(".")[0], index)
        written = artwork.convert(converter, ["--shapes", "tracks", "--layer", str(layer), "--width", str(width),
                                              *options, "-o", os.path.join(library, footprint + ".kicad_mod"),
                                              os.path.join(folder, picture)])
        label = "%s on layer %d at %d mil %s" % (picture, layer, width, " ".join(options))
        rows = artwork.transformed(PICTURES[picture], *artwork.options_of(options))
        yield label, layer, width, rows, written, footprint, kicad.load(library, footprint)


def tracks(converter, folder, failures):
    """Every run of ink a line, in the converter's order, at the pixel centres, at the width; as many as the
    summary reports."""
    for label, _, width, rows, written, _, loaded in footprints(converter, folder):
        expected = expected_lines(rows, width)
        lines = [line for line, _ in kicad.segments(loaded)[0]]
        if written != len(expected):
            failures.append("%s: the converter reported %d tracks, the picture holds %d" % (label, written,
                                                                                         len(expected)))
        if lines != expected:
            first = next((i for i, (a, b) in enumerate(zip(lines, expected)) if a != b),
                         min(len(lines), len(expected)))
            failures.append("%s: KiCad read %d lines, %d expected; first difference at line %d: %s, not %s" % (
                label, len(lines), len(expected), first, lines[first:first + 1], expected[first:first + 1]))


def layers(converter, folder, failures):
    """Every line on the layer mapped from the converter's, and nothing drawn but lines."""
    for label, layer, _, _, _, _, loaded in footprints(converter, folder):
        lines, other = kicad.segments(loaded)
        off = sorted({pcbnew.BOARD().GetLayerName(on) for _, on in lines if on != KICAD_LAYERS[layer]})
        if off or other or not lines:
            failures.append("%s: lines on %s, not only %s; other items %s" % (
                label, off, pcbnew.BOARD().GetStandardLayerName(KICAD_LAYERS[layer]), sorted(set(other))))


def attributes(converter, folder, failures):
    """Board art: in no position file or bill of materials, reference and value hidden, the value its name."""
    for label, _, _, _, _, footprint, loaded in footprints(converter, folder):
        if loaded.GetAttributes() != (pcbnew.FP_BOARD_ONLY | pcbnew.FP_EXCLUDE_FROM_POS_FILES |
                                      pcbnew.FP_EXCLUDE_FROM_BOM):
            failures.append("%s: attributes %#x" % (label, loaded.GetAttributes()))
        if loaded.Reference().IsVisible() or loaded.Value().IsVisible() or loaded.GetValue() != footprint:
            failures.append("%s: reference or value shown, or value %r" % (label, loaded.GetValue()))


if __name__ == "__main__":
    sys.exit(properties.main({"tracks": tracks, "layers": layers, "attributes": attributes}))
