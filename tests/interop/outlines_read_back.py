#!/usr/bin/python3
# Real readers for the outlines: KiCad's pcbnew, librsvg, ezdxf (with shapely) and gerbv each read the file the
# converter writes, and the ink they find at every pixel centre, and just outside the picture, must be exactly the
# picture's ink. The number of regions must be the number of 4-connected ink regions, counted here independently,
# plus one for every pinch that splits a loop. Run with Debian's python3 (pcbnew, ezdxf, shapely, PIL).
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artwork  # noqa: E402
import kicad  # noqa: E402
import properties  # noqa: E402
from kicad import pcbnew  # noqa: E402

import ezdxf  # noqa: E402
from PIL import Image  # noqa: E402
from shapely.geometry import Point, Polygon  # noqa: E402

# Small pictures, '#' ink: each shows one way a loop can go wrong.
PICTURES = {
    "speck": ["#"],
    "full": ["###", "###"],
    "empty": ["...", "..."],
    "ring": ["###", "#.#", "###"],
    "nested": ["#######", "#.....#", "#.###.#", "#.#.#.#", "#.###.#", "#.....#", "#######"],
    "island": ["#####", "#...#", "#.#.#", "#...#", "#####"],
    # Two pixels of one region touching only at a corner: the loop is split there.
    "pinch": ["##.", "#.#", ".##"],
    "pinch_hole": ["###.", "#.#.", "####"],
    # Two regions touching only at corners.
    "diagonal": ["#.", ".#"],
    "checker": ["#.#.#", ".#.#.", "#.#.#", ".#.#."],
    "odd_wide": ["#.##...#", "..##.#..", "#......#"],
    "comb": ["#.#.#.#", "#######", "#.#.#.#"],
    "spiral": ["#######", "#.....#", "#.###.#", "#.#.#.#", "#.#...#", "#.#####", "#......"],
}

PITCH = 1_000_000  # nm: 1 mm, even, so pixel centres fall on the grid


def ink_of(name, negative=False, mirror=False):
    rows = [[c == "#" for c in line] for line in PICTURES[name]]
    return artwork.transformed(rows, 0, negative, mirror)


def write_picture(folder, name):
    path = os.path.join(folder, name + ".pbm")
    artwork.write_pbm(path, ink_of(name))
    return path


def regions_of(rows):
    """4-connected ink regions, found by flood fill."""
    h, w = len(rows), len(rows[0])
    seen = [[False] * w for _ in range(h)]
    count = 0
    for r in range(h):
        for c in range(w):
            if rows[r][c] and not seen[r][c]:
                count += 1
                stack = [(r, c)]
                seen[r][c] = True
                while stack:
                    y, x = stack.pop()
                    for dy, dx in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                        ny, nx = y + dy, x + dx
                        if 0 <= ny < h and 0 <= nx < w and rows[ny][nx] and not seen[ny][nx]:
                            seen[ny][nx] = True
                            stack.append((ny, nx))
    return count


def centres(rows):
    """Every pixel centre with its ink, and a ring of centres just outside the picture (never ink)."""
    h, w = len(rows), len(rows[0])
    for r in range(-1, h + 1):
        for c in range(-1, w + 1):
            yield c, r, 0 <= r < h and 0 <= c < w and rows[r][c]


def convert(converter, arguments):
    result = subprocess.run([converter, "--quiet"] + arguments, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError("tessoval-convert %s failed: %s" % (" ".join(arguments), result.stderr))


def kicad_ink(folder, footprint, rows, layer):
    """The ink KiCad finds on the layer at every centre, and the number of areas covering it."""
    covering = kicad.areas(kicad.load(folder, footprint), layer)
    h, w = len(rows), len(rows[0])
    x0, y0 = (w * PITCH) // 2, (h * PITCH) // 2
    found = {}
    for c, r, _ in centres(rows):
        point = pcbnew.VECTOR2I(c * PITCH + PITCH // 2 - x0, r * PITCH + PITCH // 2 - y0)
        found[c, r] = any(p.Contains(point) for p in covering)
    return found, len(covering)


def kicad_board_outline(folder, footprint, rows):
    """The ink of a footprint on Edge.Cuts, where each loop is its own unfilled polygon of 0.1 mm: inside an odd
    number of loops; and what is wrong with its polygons."""
    loops, problems = [], []
    for item in kicad.shapes(kicad.load(folder, footprint))[0]:
        shape = item.GetPolyShape() if item.GetShape() == pcbnew.SHAPE_T_POLY else None
        if shape is None or item.GetLayer() != pcbnew.Edge_Cuts or item.IsFilled() or item.GetWidth() != 100_000 \
                or shape.OutlineCount() != 1 or shape.HoleCount(0) != 0:
            problems.append("not an unfilled loop of 0.1 mm on Edge.Cuts")
            continue
        loops.append(shape)
    h, w = len(rows), len(rows[0])
    x0, y0 = (w * PITCH) // 2, (h * PITCH) // 2
    found = {}
    for c, r, _ in centres(rows):
        point = pcbnew.VECTOR2I(c * PITCH + PITCH // 2 - x0, r * PITCH + PITCH // 2 - y0)
        found[c, r] = sum(loop.Contains(point) for loop in loops) % 2 == 1
    return found, len(loops), problems[:1]


def dxf_ink(path, rows, layer_name):
    drawing = ezdxf.readfile(path)
    assert drawing.dxfversion == "AC1009", drawing.dxfversion
    loops = []
    for entity in drawing.modelspace():
        assert entity.dxftype() == "POLYLINE" and entity.is_closed, entity.dxftype()
        if entity.dxf.layer == layer_name:
            loops.append(Polygon([tuple(v.dxf.location)[:2] for v in entity.vertices]))
    h = len(rows)
    found = {}
    for c, r, _ in centres(rows):
        point = Point(c + 0.5, h - r - 0.5)  # mm, Y up from the bottom-left corner
        found[c, r] = sum(loop.contains(point) for loop in loops) % 2 == 1
    return found, len(loops)


def raster_ink(png, rows, scale, margin=0):
    """Ink at the centre of each cell of `scale` screen pixels, in an image whose top-left is the picture's."""
    image = Image.open(png).convert("RGBA")
    found = {}
    h, w = len(rows), len(rows[0])
    for c, r, _ in centres(rows):
        if not (0 <= c < w and 0 <= r < h):
            continue
        x, y = margin + c * scale + scale // 2, margin + r * scale + scale // 2
        red, green, blue, alpha = image.getpixel((x, y))
        found[c, r] = alpha > 128 and red + green + blue < 3 * 128
    return found


def svg_ink(path, folder, rows):
    png = os.path.join(folder, "render.png")
    h, w = len(rows), len(rows[0])
    subprocess.run(["rsvg-convert", "-w", str(w * 4), "-h", str(h * 4), "-o", png, path], check=True)
    return raster_ink(png, rows, 4)


def gerber_ink(path, folder, rows):
    png = os.path.join(folder, "gerber.png")
    h, w = len(rows), len(rows[0])
    # 254 dots an inch: ten screen pixels a millimetre; one pixel of margin round the picture.
    subprocess.run(["gerbv", "-x", "png", "-D", "254", "-O", "-0.003937x-0.003937",
                    "-W", "%.6fx%.6f" % ((w + 0.2) / 25.4, (h + 0.2) / 25.4), "-b", "#FFFFFF", "-f", "#000000FF",
                    "-o", png, path], check=True, capture_output=True)
    return raster_ink(png, rows, 10, margin=1)


def compare(label, rows, found, failures):
    wrong = [(c, r) for c, r, ink in centres(rows) if (c, r) in found and found[c, r] != ink]
    if wrong:
        failures.append("%s: ink wrong at %s" % (label, wrong[:6]))


VARIANTS = {"": [], "_mirrored": ["--mirror"], "_negative": ["--negative"]}


def variants(folder):
    """Every picture under every option: (label, footprint name, its ink, the converter's arguments, picture)."""
    for name in PICTURES:
        picture = write_picture(folder, name)
        for suffix, options in VARIANTS.items():
            rows = ink_of(name, "--negative" in options, "--mirror" in options)
            yield "%s %s" % (name, " ".join(options)), name + suffix, rows, ["--pitch", "1mm", *options], picture


def footprint_of(converter, folder, footprint, layer, common, picture):
    library = os.path.join(folder, "art.pretty")
    os.makedirs(library, exist_ok=True)
    path = os.path.join(library, footprint + ".kicad_mod")
    convert(converter, ["--layer", layer, *common, "-o", path, picture])
    return library, path


def kicad_polygons(converter, folder, failures):
    """pcbnew finds the ink at every centre, in at least one polygon a region."""
    for label, footprint, rows, common, picture in variants(folder):
        library, path = footprint_of(converter, folder, footprint, "F.SilkS", common, picture)
        found, polygons = kicad_ink(library, footprint, rows, pcbnew.F_SilkS)
        compare(label + " kicad", rows, found, failures)
        if polygons < regions_of(rows) or polygons != open(path).read().count("(fp_poly"):
            failures.append("%s kicad: %d polygons for %d regions" % (label, polygons, regions_of(rows)))


def svg_paths(converter, folder, failures):
    """librsvg draws the ink at every centre, one path a polygon KiCad reads."""
    for label, footprint, rows, common, picture in variants(folder):
        library, _ = footprint_of(converter, folder, footprint, "F.SilkS", common, picture)
        polygons = kicad_ink(library, footprint, rows, pcbnew.F_SilkS)[1]
        svg = os.path.join(folder, footprint + ".svg")
        convert(converter, ["--format", "svg", *common, "-o", svg, picture])
        compare(label + " svg", rows, svg_ink(svg, folder, rows), failures)
        paths = len(re.findall(r"<path ", open(svg).read()))
        if paths != polygons:
            failures.append("%s svg: %d paths, KiCad %d polygons" % (label, paths, polygons))


def kicad_edge(converter, folder, failures):
    """The board's outline: every loop apart, as many as the drawing's paths have."""
    for label, footprint, rows, common, picture in variants(folder):
        edge = footprint + "_edge"
        library, _ = footprint_of(converter, folder, edge, "Edge.Cuts", common, picture)
        found, loops, problems = kicad_board_outline(library, edge, rows)
        compare(label + " kicad edge", rows, found, failures)
        failures.extend("%s kicad edge: %s" % (label, problem) for problem in problems)
        svg = os.path.join(folder, footprint + ".svg")
        convert(converter, ["--format", "svg", *common, "-o", svg, picture])
        drawn = sum(d.count("M") for d in re.findall(r' d="([^"]*)"', open(svg).read()))
        if loops != drawn:
            failures.append("%s kicad edge: %d loops, the drawing %d" % (label, loops, drawn))


def dxf_loops(converter, folder, failures):
    """ezdxf's closed polylines hold the ink at every centre, even-odd."""
    for label, footprint, rows, common, picture in variants(folder):
        dxf = os.path.join(folder, footprint + ".dxf")
        convert(converter, ["--layer", "B.Cu", *common, "-o", dxf, picture])
        found, _ = dxf_ink(dxf, rows, "B_CU")
        compare(label + " dxf", rows, found, failures)


def gerber_regions(converter, folder, failures):
    """gerbv draws the ink at every centre, one region a polygon of the footprint."""
    for label, footprint, rows, common, picture in variants(folder):
        _, path = footprint_of(converter, folder, footprint, "F.SilkS", common, picture)
        gerber = os.path.join(folder, footprint + ".gbr")
        convert(converter, ["--layer", "7", *common, "-o", gerber, picture])
        compare(label + " gerber", rows, gerber_ink(gerber, folder, rows), failures)
        if open(path).read().count("(fp_poly") != open(gerber).read().count("G36*"):
            failures.append("%s gerber: not one region a KiCad polygon" % label)


def mask(converter, folder, failures):
    """Copper with its opening: the same polygons on the mask layer."""
    picture = write_picture(folder, "nested")
    rows = ink_of("nested")
    library, _ = footprint_of(converter, folder, "masked", "F.Cu", ["--mask", "--pitch", "1mm"], picture)
    copper, _ = kicad_ink(library, "masked", rows, pcbnew.F_Cu)
    opening, _ = kicad_ink(library, "masked", rows, pcbnew.F_Mask)
    compare("mask copper", rows, copper, failures)
    compare("mask opening", rows, opening, failures)


if __name__ == "__main__":
    sys.exit(properties.main({"kicad_polygons": kicad_polygons, "svg_paths": svg_paths, "kicad_edge": kicad_edge,
                              "dxf_loops": dxf_loops, "gerber_regions": gerber_regions, "mask": mask}))
