#!/usr/bin/python3
# A real reader: KiCad's own pcbnew loads the footprints the converter writes, and must find exactly the tracks
# the pictures hold, in order, on the mapped layer, at the chosen width, the picture's centre at the origin.
# Run with Debian's python3, for which the kicad package installs pcbnew.
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artwork  # noqa: E402

try:
    import pcbnew
except ImportError:
    sys.exit("KiCad's pcbnew module is missing (scripts/install-deps test installs kicad)")

NM_PER_MIL = 25400
KICAD_LAYERS = {1: pcbnew.F_Cu, 2: pcbnew.In1_Cu, 3: pcbnew.In2_Cu, 4: pcbnew.In3_Cu, 5: pcbnew.In4_Cu,
                6: pcbnew.B_Cu, 7: pcbnew.F_SilkS, 8: pcbnew.B_SilkS, 9: pcbnew.In5_Cu, 10: pcbnew.In6_Cu,
                11: pcbnew.Edge_Cuts, 12: pcbnew.Dwgs_User}


def expected_lines(rows, width):
    """Start and end in nm and the width: pixel centres at ((c - (W-1)/2) t, (r - (H-1)/2) t) mil."""
    w, h = len(rows[0]), len(rows)
    half = NM_PER_MIL // 2
    return [((2 * c1 - w + 1) * width * half, (2 * r1 - h + 1) * width * half,
             (2 * c2 - w + 1) * width * half, (2 * r2 - h + 1) * width * half, width * NM_PER_MIL)
            for (c1, r1), (c2, r2) in artwork.runs(rows)]


def main():
    converter = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="tessoval-kicad-") as folder:
        library = os.path.join(folder, "art.pretty")
        os.mkdir(library)
        pictures = {"lettering.pbm": artwork.lettering(), "speckle.pgm": artwork.speckle(131, 17, 7)}
        for name, rows in pictures.items():
            (artwork.write_pbm if name.endswith(".pbm") else artwork.write_pgm)(os.path.join(folder, name), rows)
        # picture, layer, width in mil, options
        cases = [("lettering.pbm", 1, 1, []), ("lettering.pbm", 7, 10, []), ("speckle.pgm", 6, 3, []),
                 ("speckle.pgm", 9, 99, []), ("lettering.pbm", 11, 4, []), ("lettering.pbm", 12, 2, []),
                 ("lettering.pbm", 8, 6, ["--mirror"]), ("speckle.pgm", 2, 5, ["--negative"]),
                 ("speckle.pgm", 10, 7, ["--negative", "--mirror"]), ("speckle.pgm", 1, 2, ["--threshold", "100"]),
                 ("speckle.pgm", 7, 8, ["--threshold", "200", "--negative", "--mirror"])]
        for index, (picture, layer, width, options) in enumerate(cases):
            footprint = "%s_%d" % (picture.split(".")[0], index)
            written = artwork.convert(converter, ["--shapes", "tracks", "--layer", str(layer), "--width", str(width), *options, "-o",
                                                  os.path.join(library, footprint + ".kicad_mod"),
                                                  os.path.join(folder, picture)])
            loaded = pcbnew.FootprintLoad(library, footprint)
            label = "%s on layer %d at %d mil %s" % (picture, layer, width, " ".join(options))
            if loaded is None:
                failures.append("%s: KiCad did not load the footprint" % label)
                continue
            rows = artwork.transformed(pictures[picture], *artwork.options_of(options))
            expected = expected_lines(rows, width)
            lines, other = [], []
            for item in loaded.GraphicalItems():
                if item.GetClass() == "MGRAPHIC" and item.GetShape() == pcbnew.SHAPE_T_SEGMENT:
                    start, end = item.GetStart(), item.GetEnd()
                    lines.append((start.x, start.y, end.x, end.y, item.GetWidth()))
                    if item.GetLayer() != KICAD_LAYERS[layer]:
                        other.append(item.GetLayerName())
                else:
                    other.append(item.GetClass())
            problems = []
            if written != len(expected):
                problems.append("the converter reported %d tracks, the picture holds %d" % (written, len(expected)))
            if lines != expected:
                first = next((i for i, (a, b) in enumerate(zip(lines, expected)) if a != b), min(len(lines),
                                                                                               len(expected)))
                problems.append("KiCad read %d lines, %d expected; first difference at line %d: %s, not %s" % (
                    len(lines), len(expected), first, lines[first:first + 1], expected[first:first + 1]))
            if other:
                problems.append("items off the layer %s: %s" % (pcbnew.BOARD().GetStandardLayerName(
                    KICAD_LAYERS[layer]), sorted(set(other))))
            if loaded.GetAttributes() != (pcbnew.FP_BOARD_ONLY | pcbnew.FP_EXCLUDE_FROM_POS_FILES |
                                          pcbnew.FP_EXCLUDE_FROM_BOM):
                problems.append("attributes %#x" % loaded.GetAttributes())
            if loaded.Reference().IsVisible() or loaded.Value().IsVisible() or loaded.GetValue() != footprint:
                problems.append("reference or value shown, or value %r" % loaded.GetValue())
            if problems:
                failures.append("%s: %s" % (label, "; ".join(problems)))
            else:
                print("%s: KiCad read the %d tracks exactly" % (label, len(expected)))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
