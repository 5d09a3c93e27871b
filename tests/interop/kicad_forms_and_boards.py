#!/usr/bin/python3
# KiCad 9 and ezdxf read the forms the converter writes for each release and for CAD programs:
# - every KiCad form (--kicad 6..9) of a footprint loads in pcbnew with the same geometry to the nanometre, the
#   ink at every pixel centre, and `kicad-cli fp upgrade` takes the library of them all;
# - the whole board (--format kicad-board) loads with its footprint, origin and layers as written, the same input
#   gives the same bytes, `kicad-cli pcb drc` finds what is written below for each picture (nothing for a lone
#   logo), and KiCad's own Gerber of it (plotted from the drill and plot origin), rendered by gerbv, is our Gerber
#   of the same art, pixel for pixel;
# - the AutoCAD 2000 drawings (--dxf r2000, r2000-hatch) pass ezdxf's audit with nothing to fix, hold mm as their
#   units, R12's loops, closed, and hatches whose paths are the regions' loops and whose even-odd fill is the ink
#   at every pixel centre.
# Run with Debian's python3 (pcbnew, ezdxf, PIL): kicad_forms_and_boards.py TESSOVAL_CONVERT [PART...], the parts
# footprints, boards, gerbers and drawings (all by default).
import json
import os
import re
import subprocess
import sys
import tempfile

import ezdxf
import pcbnew
from PIL import Image

FORMS = {6: 20211014, 7: 20221018, 8: 20240108, 9: 20241229}
PITCH_NM = 500000  # 0.5 mm a pixel

# Pictures as rows of text, '#' ink.
RING = ["######", "#....#", "#.##.#", "#....#", "######"]  # a lone logo: one region, a hole, an island in it
SPECKS = ["####..", "#..#.#", "####..", "....#.", ".....#"]  # regions that touch at corners
BLOCKS = [  # several regions, holes and a pinch
    "##..####..#",
    "##..#..#..#",
    "....####...",
    "###.......#",
    "#.#.##.##.#",
    "###..###...",
]

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def write_pbm(path, rows):
    with open(path, "w") as out:
        out.write("P1\n%d %d\n" % (len(rows[0]), len(rows)))
        for row in rows:
            out.write(" ".join("1" if c == "#" else "0" for c in row) + "\n")


def convert(converter, folder, picture, output, *options):
    """Outlines at a pitch of 0.5 mm; tracks are one width apart."""
    pitch = [] if "tracks" in options else ["--pitch", "0.5mm"]
    subprocess.run([converter, "--quiet", "--force", *pitch, *options, "-o", output, picture], cwd=folder,
                   check=True)
    with open(os.path.join(folder, output), "rb") as f:
        return f.read()


def ink_at(rows, c, r):
    return 0 <= r < len(rows) and 0 <= c < len(rows[0]) and rows[r][c] == "#"


def centres(rows):
    """Every pixel centre and one ring of centres outside the picture, in picture pixels."""
    for r in range(-1, len(rows) + 1):
        for c in range(-1, len(rows[0]) + 1):
            yield c, r


# The layers by their names in the files.
LAYERS = {"F.Cu": pcbnew.F_Cu, "In1.Cu": pcbnew.In1_Cu, "In3.Cu": pcbnew.In3_Cu, "B.Cu": pcbnew.B_Cu,
          "F.SilkS": pcbnew.F_SilkS, "B.SilkS": pcbnew.B_SilkS, "F.Mask": pcbnew.F_Mask, "B.Mask": pcbnew.B_Mask,
          "Edge.Cuts": pcbnew.Edge_Cuts, "F.Fab": pcbnew.F_Fab}


def layer_of(item):
    """The layer's name in the files ("F.SilkS")."""
    return {number: name for name, number in LAYERS.items()}.get(item.GetLayer(), item.GetLayer())


def polygons_of(footprint):
    """The footprint's polygons as (layer, filled, outlines of points in nm), in the order written."""
    found = []
    for item in footprint.GraphicalItems():
        if item.GetShape() != pcbnew.SHAPE_T_POLY:
            continue
        shape = item.GetPolyShape()
        outlines = []
        for i in range(shape.OutlineCount()):
            outline = shape.Outline(i)
            outlines.append(tuple((outline.CPoint(k).x, outline.CPoint(k).y) for k in range(outline.PointCount())))
        found.append((layer_of(item), item.IsFilled(), item.GetWidth(), tuple(outlines)))
    return found


def lines_of(footprint):
    return [(layer_of(item), item.GetStart().x, item.GetStart().y, item.GetEnd().x, item.GetEnd().y,
             item.GetWidth()) for item in footprint.GraphicalItems() if item.GetShape() == pcbnew.SHAPE_T_SEGMENT]


def geometry(footprint, at=(0, 0)):
    """Points relative to the footprint's placement: the same in a footprint file and on a board."""
    dx, dy = at
    polygons = [(layer, filled, width, tuple(tuple((x - dx, y - dy) for x, y in o) for o in outlines))
                for layer, filled, width, outlines in polygons_of(footprint)]
    lines = [(layer, x1 - dx, y1 - dy, x2 - dx, y2 - dy, w) for layer, x1, y1, x2, y2, w in lines_of(footprint)]
    return polygons, lines


def check_ink(label, rows, footprint, layer, at=(0, 0)):
    """The footprint's filled polygons on the layer cover exactly the ink at every pixel centre."""
    w, h = len(rows[0]), len(rows)
    x0 = at[0] - w * PITCH_NM // 2
    y0 = at[1] - h * PITCH_NM // 2
    shapes = [item for item in footprint.GraphicalItems()
              if item.GetShape() == pcbnew.SHAPE_T_POLY and layer_of(item) == layer]
    wrong = []
    for c, r in centres(rows):
        point = pcbnew.VECTOR2I(x0 + c * PITCH_NM + PITCH_NM // 2, y0 + r * PITCH_NM + PITCH_NM // 2)
        inside = any(s.GetPolyShape().Contains(point) for s in shapes)
        if inside != ink_at(rows, c, r):
            wrong.append((c, r))
    if wrong:
        fail("%s: ink wrong at %s" % (label, wrong[:6]))


def footprints(converter, folder):
    """Every form of a footprint loads with one geometry; `kicad-cli fp upgrade` takes them all."""
    library = os.path.join(folder, "forms.pretty")
    os.makedirs(library)
    cases = [("blocks", BLOCKS, ["--layer", "F.Cu", "--mask"], "F.Cu"),
             ("outline", RING, ["--layer", "Edge.Cuts"], None),
             ("tracks", SPECKS, ["--layer", "F.SilkS", "--shapes", "tracks", "--width", "10"], None)]
    loaded = {}
    for name, rows, options, ink_layer in cases:
        write_pbm(os.path.join(folder, name + ".pbm"), rows)
        for release, version in FORMS.items():
            footprint_name = "%s-%d" % (name, release)
            text = convert(converter, folder, name + ".pbm", os.path.join(library, footprint_name + ".kicad_mod"),
                           "--kicad", str(release), *options).decode()
            if "(version %d)" % version not in text:
                fail("%s: not version %d" % (footprint_name, version))
            footprint = pcbnew.FootprintLoad(library, footprint_name)
            if footprint is None:
                fail("%s: KiCad 9 does not load it" % footprint_name)
                continue
            loaded[name, release] = geometry(footprint)
            if ink_layer:
                check_ink(footprint_name, rows, footprint, ink_layer)
                check_ink(footprint_name + " mask", rows, footprint, "F.Mask")
            if footprint.Reference().IsVisible() or footprint.Value().IsVisible():
                fail("%s: a text is shown" % footprint_name)
        for release in FORMS:
            if (name, release) in loaded and loaded[name, release] != loaded.get((name, 6)):
                fail("%s: KiCad %d's form reads as another geometry than KiCad 6's" % (name, release))
        if not any(loaded.get((name, 6), ([], []))):
            fail("%s: nothing read" % name)
    upgraded = os.path.join(folder, "upgraded.pretty")
    run = subprocess.run(["kicad-cli", "fp", "upgrade", "--force", "-o", upgraded, library], capture_output=True,
                         text=True)
    if run.returncode != 0:
        fail("kicad-cli fp upgrade: %d %s%s" % (run.returncode, run.stdout, run.stderr))
        return
    for (name, release), expected in loaded.items():
        footprint_name = "%s-%d" % (name, release)
        with open(os.path.join(upgraded, footprint_name + ".kicad_mod")) as f:
            if "(version 20241229)" not in f.read():
                fail("%s: not upgraded" % footprint_name)
        footprint = pcbnew.FootprintLoad(upgraded, footprint_name)
        # KiCad writes the items in an order of its own.
        if footprint is None or [sorted(items, key=str) for items in geometry(footprint)] != [
                sorted(items, key=str) for items in expected]:
            fail("%s: the upgraded footprint reads as another geometry" % footprint_name)


# What `kicad-cli pcb drc --severity-all` finds in each board: the kinds of violation, and whether any.
DRC_CASES = [
    ("lone logo on copper with its mask opening", RING, ["--layer", "F.Cu", "--mask"], set()),
    ("lone logo on the silkscreen", RING, ["--layer", "F.SilkS"], set()),
    ("lone logo on inner copper", RING, ["--layer", "In3.Cu"], set()),
    ("lone logo as tracks", RING, ["--layer", "B.SilkS", "--shapes", "tracks", "--width", "10"], set()),
    ("the art is the outline", RING, ["--layer", "Edge.Cuts"], set()),
    # Copper regions that touch at a corner join no net: each mask opening bridges its neighbour.
    ("copper touching at corners with its mask opening", SPECKS, ["--layer", "B.Cu", "--mask"],
     {"solder_mask_bridge"}),
    # Tracks on Edge.Cuts form no closed outline.
    ("tracks on Edge.Cuts", RING, ["--layer", "Edge.Cuts", "--shapes", "tracks", "--width", "10"],
     {"invalid_outline"}),
]

COPPER = {"F.Cu": 2, "F.SilkS": 2, "In3.Cu": 6, "B.SilkS": 2, "Edge.Cuts": 2, "B.Cu": 2}


def boards(converter, folder):
    for index, (label, rows, options, expected) in enumerate(DRC_CASES):
        picture = "board%d.pbm" % index
        write_pbm(os.path.join(folder, picture), rows)
        for release in FORMS:
            name = "board%d-%d.kicad_pcb" % (index, release)
            what = "%s (KiCad %d)" % (label, release)
            text = convert(converter, folder, picture, name, "--kicad", str(release), *options)
            if convert(converter, folder, picture, name, "--kicad", str(release), *options) != text:
                fail("%s: another run gives other bytes" % what)
            path = os.path.join(folder, name)
            board = pcbnew.LoadBoard(path)
            prints = list(board.GetFootprints())
            if len(prints) != 1:
                fail("%s: %d footprints" % (what, len(prints)))
                continue
            footprint = prints[0]
            w, h = len(rows[0]), len(rows)
            # Tracks are one width apart.
            pitch = int(options[options.index("--width") + 1]) * 25400 if "--width" in options else PITCH_NM
            centre = (148500000, 105000000)
            origin = board.GetDesignSettings().GetAuxOrigin()
            left = centre[0] - w * pitch // 2
            bottom = centre[1] - h * pitch // 2 + h * pitch
            if (footprint.GetPosition().x, footprint.GetPosition().y) != centre:
                fail("%s: the footprint is at %s" % (what, footprint.GetPosition()))
            if (origin.x, origin.y) != (left, bottom):
                fail("%s: the auxiliary origin is at %s, not the picture's bottom-left corner" % (what, origin))
            if footprint.GetReference() != "LOGO1" or footprint.Reference().IsVisible() or \
                    layer_of(footprint.Reference()) != "F.Fab":
                fail("%s: the reference is not a hidden LOGO1 on F.Fab" % what)
            if board.GetDesignSettings().m_SolderMaskExpansion != 0:
                fail("%s: the mask expands" % what)
            layer = options[1]
            if board.GetCopperLayerCount() != COPPER[layer]:
                fail("%s: %d copper layers" % (what, board.GetCopperLayerCount()))
            if "--shapes" not in options and layer != "Edge.Cuts":
                check_ink(what, rows, footprint, layer, centre)
            outlines = [d for d in board.GetDrawings() if layer_of(d) == "Edge.Cuts"]
            if layer == "Edge.Cuts":
                if outlines:
                    fail("%s: an outline beside the art's" % what)
            else:
                box = outlines[0].GetBoundingBox() if len(outlines) == 1 else None
                if box is None or (box.GetLeft(), box.GetTop(), box.GetRight(), box.GetBottom()) != (
                        left - 1050000, bottom - h * pitch - 1050000, left + w * pitch + 1050000,
                        bottom + 1050000):
                    fail("%s: the outline is not a 0.1 mm rectangle 1 mm outside the picture" % what)
            report = os.path.join(folder, name + ".json")
            subprocess.run(["kicad-cli", "pcb", "drc", "--format", "json", "--severity-all", "-o", report, path],
                           check=True, capture_output=True)
            with open(report) as f:
                result = json.load(f)
            found = {v["type"] for v in result["violations"]} | {v["type"] for v in result["unconnected_items"]}
            if found != expected:
                fail("%s: the checker finds %s, not %s" % (what, sorted(found), sorted(expected)))


def gerbv_pixels(folder, gerber, rows, pitch, name):
    """The rendering of a Gerber file over the picture's area and 1 mm around it, 0.1 mm a pixel."""
    w, h = len(rows[0]) * pitch / 1e6, len(rows) * pitch / 1e6
    png = os.path.join(folder, name + ".png")
    subprocess.run(["gerbv", "-x", "png", "-D", "254", "-O", "%.6fx%.6f" % (-1 / 25.4, -1 / 25.4),
                    "-W", "%.6fx%.6f" % ((w + 2) / 25.4, (h + 2) / 25.4), "-b", "#FFFFFF", "-f", "#000000FF",
                    "-o", png, gerber], check=True, capture_output=True)
    image = Image.open(png).convert("L")
    return image.size, list(image.getdata())


def flashed(gerber):
    """KiCad's Gerber with each draw of no length (a move and a draw to one point) written as the flash it is, as
    ours writes a one-pixel track: the format holds the two the same, but gerbv renders a line of no length
    larger than the flash of its round aperture."""
    with open(gerber) as f:
        text = f.read()
    text = re.sub(r"^(X-?\d+Y-?\d+)D02\*\n\1D01\*$", r"\1D03*", text, flags=re.M)
    with open(gerber + ".flashed", "w") as f:
        f.write(text)
    return gerber + ".flashed"


def gerbers(converter, folder):
    """KiCad's plot of each board layer from the drill and plot origin is our own Gerber of the art."""
    for release in (6, 9):
        for label, rows, layer, options in [("blocks", BLOCKS, "F.Cu", []), ("specks", SPECKS, "B.SilkS", []),
                                            ("ring", RING, "In1.Cu", []), ("mask", BLOCKS, "F.Mask", []),
                                            ("tracks", BLOCKS, "F.SilkS", ["--shapes", "tracks", "--width", "20"])]:
            what = "%s on %s (KiCad %d)" % (label, layer, release)
            picture = "plot-%s.pbm" % label
            write_pbm(os.path.join(folder, picture), rows)
            pitch = 20 * 25400 if options else PITCH_NM
            board = "plot-%s-%d.kicad_pcb" % (label, release)
            convert(converter, folder, picture, board, "--kicad", str(release), "--layer", layer, *options)
            ours = "plot-%s-%d.gbr" % (label, release)
            convert(converter, folder, picture, ours, "--layer", layer, *options)
            plots = os.path.join(folder, "plots-%s-%d" % (label, release))
            subprocess.run(["kicad-cli", "pcb", "export", "gerbers", "--use-drill-file-origin", "-l", layer, "-o",
                            plots + "/", os.path.join(folder, board)], check=True, capture_output=True)
            plotted = [os.path.join(plots, f) for f in os.listdir(plots) if not f.endswith(".gbrjob")]
            if len(plotted) != 1:
                fail("%s: KiCad plotted %s" % (what, plotted))
                continue
            theirs = gerbv_pixels(folder, flashed(plotted[0]), rows, pitch, "kicad-" + label)
            mine = gerbv_pixels(folder, os.path.join(folder, ours), rows, pitch, "ours-" + label)
            if theirs != mine:
                differ = sum(1 for a, b in zip(theirs[1], mine[1]) if a != b)
                fail("%s: KiCad's Gerber renders otherwise than ours at %d pixels" % (what, differ))
            elif all(p == 255 for p in mine[1]):
                fail("%s: nothing rendered" % what)


def dxf_loops(doc, kind):
    """The drawing's loops in the order written: (layer, closed, points) of each POLYLINE or LWPOLYLINE."""
    loops = []
    for entity in doc.modelspace():
        if entity.dxftype() != kind:
            continue
        if kind == "LWPOLYLINE":
            points = tuple((round(x, 6), round(y, 6)) for x, y in entity.get_points("xy"))
        else:
            points = tuple((round(v.dxf.location.x, 6), round(v.dxf.location.y, 6)) for v in entity.vertices)
        loops.append((entity.dxf.layer, entity.is_closed, points))
    return loops


def inside_even_odd(paths, x, y):
    crossings = 0
    for path in paths:
        for (x1, y1), (x2, y2) in zip(path, path[1:] + path[:1]):
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                crossings += 1
    return crossings % 2 == 1


def drawings(converter, folder):
    for label, rows in [("blocks", BLOCKS), ("specks", SPECKS), ("ring", RING)]:
        picture = "drawing-%s.pbm" % label
        write_pbm(os.path.join(folder, picture), rows)
        for layer, mask in [("F.Cu", ["--mask"]), ("F.SilkS", []), ("Edge.Cuts", [])]:
            what = "%s on %s" % (label, layer)
            convert(converter, folder, picture, "r12.dxf", "--layer", layer, *mask)
            r12 = dxf_loops(ezdxf.readfile(os.path.join(folder, "r12.dxf")), "POLYLINE")
            if not r12 or not all(closed for _, closed, _ in r12):
                fail("%s: R12's loops are not all closed" % what)
            for version in ("r2000", "r2000-hatch"):
                name = "%s-%s-%s.dxf" % (label, layer, version)
                convert(converter, folder, picture, name, "--layer", layer, "--dxf", version, *mask)
                doc = ezdxf.readfile(os.path.join(folder, name))
                auditor = doc.audit()
                if auditor.has_errors or auditor.has_fixes:
                    fail("%s %s: ezdxf's audit: %s" % (what, version,
                                                      [e.message for e in auditor.errors + auditor.fixes]))
                if doc.dxfversion != "AC1015" or doc.header.get("$INSUNITS") != 4:
                    fail("%s %s: version %s, units %s" % (what, version, doc.dxfversion,
                                                          doc.header.get("$INSUNITS")))
                hatches = [e for e in doc.modelspace() if e.dxftype() == "HATCH"]
                if version == "r2000" or layer == "Edge.Cuts":
                    if hatches or dxf_loops(doc, "LWPOLYLINE") != r12:
                        fail("%s %s: the loops are not R12's" % (what, version))
                    continue
                check_hatches(what, rows, r12, hatches)


def check_hatches(what, rows, r12, hatches):
    """Each hatch is a region: its paths its outer loop and holes, as R12 writes them in turn; filled even-odd."""
    paths = []
    for hatch in hatches:
        if hatch.dxf.solid_fill != 1 or hatch.dxf.hatch_style != 0:
            fail("%s: a hatch that is not solid and even-odd" % what)
        for path in hatch.paths:
            points = tuple((round(x, 6), round(y, 6)) for x, y, *_ in path.vertices)
            if not path.is_closed:
                fail("%s: an open boundary path" % what)
            paths.append((hatch.dxf.layer, True, points))
    if paths != r12:
        fail("%s: the hatches' paths are not the regions' loops" % what)
    h = len(rows)
    for layer in {layer for layer, _, _ in r12}:
        on_layer = [list(points) for l, _, points in paths if l == layer]
        wrong = [(c, r) for c, r in centres(rows)
                 if inside_even_odd(on_layer, (c + 0.5) * PITCH_NM / 1e6, (h - r - 0.5) * PITCH_NM / 1e6)
                 != ink_at(rows, c, r)]
        if wrong:
            fail("%s: the fill on %s is wrong at %s" % (what, layer, wrong[:6]))
    # A region a hatch.
    outer = sum(1 for hatch in hatches for path in hatch.paths if path.path_type_flags & 1)
    if outer != len(hatches):
        fail("%s: %d outer paths in %d hatches" % (what, outer, len(hatches)))


PARTS = {"footprints": footprints, "boards": boards, "gerbers": gerbers, "drawings": drawings}


def main():
    converter = os.path.abspath(sys.argv[1])
    parts = sys.argv[2:] or list(PARTS)
    with tempfile.TemporaryDirectory(prefix="tessoval-forms-") as folder:
        for part in parts:
            PARTS[part](converter, folder)
    if failures:
        print("%d failures" % len(failures))
        sys.exit(1)
    print("every form read back")


if __name__ == "__main__":
    main()
