#!/usr/bin/python3
# Readers that are not ours for the curves: librsvg (rsvg-convert) renders the curves and the exact outlines of the
# same picture at 8 screen pixels a pixel, and the two must differ little in area and nowhere further from the
# exact outline than the tolerance; KiCad's pcbnew loads the footprint, whose polygons cross neither themselves nor
# each other; the drawing has the outlines' regions and holes; and on round art the curves need few segments
# against potrace's (run as a program on the same bitmap) and the footprint few corners against the outlines'.
# Run with Debian's python3 (pcbnew, shapely, numpy, PIL).
import math
import os
import re
import subprocess
import sys
import tempfile

import numpy
from PIL import Image
from shapely.geometry import Polygon

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import properties  # noqa: E402
from kicad import pcbnew  # noqa: E402

SCALE = 8  # screen pixels a pixel
PITCH_MM = 0.1

# The outline tests' small pictures, '#' ink: each shows one way a loop can go wrong.
TABLE = {
    "speck": ["#"],
    "full": ["###", "###"],
    "ring": ["###", "#.#", "###"],
    "nested": ["#######", "#.....#", "#.###.#", "#.#.#.#", "#.###.#", "#.....#", "#######"],
    "island": ["#####", "#...#", "#.#.#", "#...#", "#####"],
    "pinch": ["##.", "#.#", ".##"],
    "pinch_hole": ["###.", "#.#.", "####"],
    "diagonal": ["#.", ".#"],
    "checker": ["#.#.#", ".#.#.", "#.#.#", ".#.#."],
    "odd_wide": ["#.##...#", "..##.#..", "#......#"],
    "comb": ["#.#.#.#", "#######", "#.#.#.#"],
    "spiral": ["#######", "#.....#", "#.###.#", "#.#.#.#", "#.#...#", "#.#####", "#......"],
}


def disc_ink(width, height, shapes):
    """Ink of discs and rings: each shape (cx, cy, outer radius, inner radius or 0), by the pixel centres."""
    y, x = numpy.mgrid[0:height, 0:width] + 0.5
    ink = numpy.zeros((height, width), bool)
    for cx, cy, outer, inner in shapes:
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        ink |= (d2 <= outer * outer) & (d2 >= inner * inner)
    return ink


def crescents(width, height):
    """Thin crescents: a disc with another cut out of it, slightly off centre."""
    y, x = numpy.mgrid[0:height, 0:width] + 0.5
    ink = numpy.zeros((height, width), bool)
    for cx, cy, r, shift in ((60, 60, 45, 6), (170, 60, 40, 3), (110, 150, 35, 9)):
        inside = (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        cut = (x - cx - shift) ** 2 + (y - cy) ** 2 <= (r - 1) ** 2
        ink |= inside & ~cut
    return ink


ROUND_ART = {
    "discs_and_rings": lambda: disc_ink(400, 400, [(85, 85, 65, 0), (290, 110, 90, 50), (105, 295, 75, 35),
                                                   (105, 295, 15, 0), (260, 270, 40, 0), (345, 345, 45, 25)]),
    "ring_touching_disc": lambda: disc_ink(200, 120, [(60, 60, 50, 30), (150, 60, 40.5, 0)]),
    "small_discs": lambda: disc_ink(120, 40, [(10, 10, 4, 0), (30, 12, 6, 0), (60, 20, 12, 0), (95, 20, 15, 8)]),
    "crescents": lambda: crescents(220, 200),
}


def write_pbm(path, ink):
    h, w = ink.shape
    with open(path, "wb") as out:
        out.write(b"P4\n%d %d\n" % (w, h))
        out.write(numpy.packbits(ink, axis=1).tobytes())


def convert(converter, arguments):
    result = subprocess.run([converter] + arguments, capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError("tessoval-convert %s failed: %s" % (" ".join(arguments), result.stderr))
    return result.stdout


def render(svg, png, width, height):
    subprocess.run(["rsvg-convert", "-w", str(width * SCALE), "-h", str(height * SCALE), "-b", "white", "-o", png,
                    svg], check=True)
    grey = numpy.asarray(Image.open(png).convert("L"), dtype=numpy.int32)
    return grey < 128


def distance_to_outline(ink, points):
    """For points (x, y) in pixels, the distance to the nearest edge between an ink pixel and a background one."""
    h, w = ink.shape
    padded = numpy.zeros((h + 2, w + 2), bool)
    padded[1:-1, 1:-1] = ink

    def at(cx, cy):  # the ink of pixel (cx, cy), background outside the picture
        return padded[numpy.clip(cy, -1, h) + 1, numpy.clip(cx, -1, w) + 1]

    best = numpy.full(len(points), numpy.inf)
    px, py = points[:, 0], points[:, 1]
    reach = 12
    for dy in range(-reach, reach + 1):
        for dx in range(-reach, reach + 1):
            cx = numpy.floor(px).astype(int) + dx
            cy = numpy.floor(py).astype(int) + dy
            # The left edge of pixel (cx, cy) runs at x = cx from y = cy to cy + 1; its top edge at y = cy.
            left = at(cx, cy) != at(cx - 1, cy)
            top = at(cx, cy) != at(cx, cy - 1)
            d_left = numpy.hypot(px - cx, py - numpy.clip(py, cy, cy + 1))
            d_top = numpy.hypot(px - numpy.clip(px, cx, cx + 1), py - cy)
            best = numpy.where(left, numpy.minimum(best, d_left), best)
            best = numpy.where(top, numpy.minimum(best, d_top), best)
    return best


def compare_renders(label, exact, curves, ink, tolerance, failures, tiny=False, share=0.005):
    """Area within `share` of the ink (a tiny picture: within its ink's own area), and every pixel that differs no
    further than the tolerance (and half a screen pixel's diagonal) from the exact outline."""
    ink_area = exact.sum()
    difference = abs(int(curves.sum()) - int(ink_area))
    allowed = ink_area if tiny else share * ink_area
    if difference > allowed:
        failures.append("%s: area differs by %.2f %% of the ink" % (label, 100.0 * difference / max(ink_area, 1)))
    ys, xs = numpy.nonzero(exact != curves)
    if len(xs):
        points = numpy.stack([(xs + 0.5) / SCALE, (ys + 0.5) / SCALE], axis=1)
        far = distance_to_outline(ink, points).max()
        if far > tolerance + 0.5 * math.sqrt(2) / SCALE:
            failures.append("%s: a rendered pixel lies %.3f pixels from the exact outline" % (label, far))


def svg_counts(path):
    """Regions (paths), holes (loops beyond one a path) and segments (lines and curves) of a drawing."""
    text = open(path).read()
    paths = re.findall(r'<path d="([^"]*)"', text)
    loops = sum(d.count("M") for d in paths)
    segments = 0
    for d in paths:
        segments += len(re.findall(r"[CLHV]", d)) + d.count("Z")
    return len(paths), loops - len(paths), segments


def potrace_segments(path):
    """Lines and curves in potrace's drawing, counted from its path data (relative commands, several a letter)."""
    text = open(path).read()
    count = 0
    for d in re.findall(r'\sd="([^"]*)"', text):
        command = None
        numbers = 0
        for token in re.findall(r"[A-Za-z]|-?[0-9.]+", d) + ["z"]:
            if token.isalpha():
                if command and command in "cC":
                    count += numbers // 6
                elif command and command in "lL":
                    count += numbers // 2
                elif command and command in "mM":
                    count += max(numbers // 2 - 1, 0)
                command = token if token not in "zZ" else ""
                if token in "zZ":
                    count += 1  # the closing line
                numbers = 0
            else:
                numbers += 1
    return count


def kicad_problems(folder, footprint, width, height, pitch_nm):
    """What is wrong with the footprint's fitted polygons as KiCad reads them: one that crosses itself, two that
    meet. Regions written exact (every corner on the pixel grid) are the outlines' own and may touch at a corner
    of the grid, as the outlines do; and the footprint's corners."""
    loaded = pcbnew.FootprintLoad(folder, footprint)
    if loaded is None:
        return ["KiCad did not load the footprint"], 0
    x0, y0 = (width * pitch_nm) // 2, (height * pitch_nm) // 2
    problems, shapes, corners = [], [], 0
    for item in loaded.GraphicalItems():
        if item.GetShape() != pcbnew.SHAPE_T_POLY:
            continue
        poly = item.GetPolyShape()
        for i in range(poly.OutlineCount()):
            outline = poly.Outline(i)
            points = [(outline.CPoint(k).x, outline.CPoint(k).y) for k in range(outline.PointCount())]
            corners += len(points)
            exact = all((x + x0) % pitch_nm == 0 and (y + y0) % pitch_nm == 0 for x, y in points)
            if not exact and poly.IsSelfIntersecting():
                problems.append("a polygon crosses itself")
            if len(points) >= 3:
                shapes.append((Polygon(points).exterior, exact))
    boxes = [boundary.bounds for boundary, _ in shapes]
    for i, (boundary, exact) in enumerate(shapes):
        for j in range(i + 1, len(shapes)):
            a, b = boxes[i], boxes[j]
            if exact and shapes[j][1]:
                continue
            if a[0] <= b[2] and b[0] <= a[2] and a[1] <= b[3] and b[1] <= a[3] and boundary.intersects(shapes[j][0]):
                problems.append("two polygons meet")
    return problems[:3], corners


def check_picture(converter, folder, label, ink, failures, tolerance_px=1.0, tiny=False, text=None, segments=False,
                  pitch=PITCH_MM, share=0.005):
    h, w = ink.shape if ink is not None else (0, 0)
    common = ["--quiet", "--force", "--pitch", "%gmm" % pitch]
    if text is None:
        picture = os.path.join(folder, label + ".pbm")
        write_pbm(picture, ink)
        source = [picture]
    else:
        source = ["--text", text[0], "--height", text[1]]
    exact_svg = os.path.join(folder, label + "-exact.svg")
    curves_svg = os.path.join(folder, label + "-curves.svg")
    tolerance = ["--tolerance", "%gpx" % tolerance_px]
    convert(converter, common + ["--shapes", "outlines", "-o", exact_svg] + source)
    convert(converter, common + ["--shapes", "curves"] + tolerance + ["-o", curves_svg] + source)
    if text is not None:
        size = re.search(r'viewBox="0 0 ([0-9.]+) ([0-9.]+)"', open(exact_svg).read())
        w, h = round(float(size.group(1)) / pitch), round(float(size.group(2)) / pitch)
    exact = render(exact_svg, os.path.join(folder, "exact.png"), w, h)
    curves = render(curves_svg, os.path.join(folder, "curves.png"), w, h)
    if ink is None:
        ink = exact[SCALE // 2::SCALE, SCALE // 2::SCALE]
    compare_renders(label, exact, curves, ink, tolerance_px, failures, tiny, share)
    exact_regions, exact_holes, exact_segments = svg_counts(exact_svg)
    regions, holes, curve_segments = svg_counts(curves_svg)
    if (regions, holes) != (exact_regions, exact_holes):
        failures.append("%s: %d regions and %d holes, the outlines %d and %d" % (label, regions, holes,
                                                                                   exact_regions, exact_holes))
    # KiCad: the footprint's polygons, holes cut in, cross nowhere.
    library = os.path.join(folder, label + ".pretty")
    os.makedirs(library, exist_ok=True)
    convert(converter, common + ["--shapes", "curves"] + tolerance + ["--layer", "F.SilkS", "-o",
                                                                      os.path.join(library, "art.kicad_mod")]
            + source)
    problems, corners = kicad_problems(library, "art", w, h, round(pitch * 1e6))
    failures.extend("%s kicad: %s" % (label, problem) for problem in problems)
    if segments:
        convert(converter, common + ["--shapes", "outlines", "--layer", "F.SilkS", "-o",
                                     os.path.join(library, "exact.kicad_mod")] + source)
        _, exact_corners = kicad_problems(library, "exact", w, h, round(pitch * 1e6))
        if corners * 2 > exact_corners:
            failures.append("%s kicad: %d corners, the outlines %d" % (label, corners, exact_corners))
        potrace_svg = os.path.join(folder, label + "-potrace.svg")
        subprocess.run(["potrace", "-b", "svg", "-o", potrace_svg, os.path.join(folder, label + ".pbm")], check=True)
        theirs = potrace_segments(potrace_svg)
        if curve_segments > 1.5 * theirs:
            failures.append("%s: %d segments, potrace %d" % (label, curve_segments, theirs))
        print("%s: %d segments (potrace %d, outlines %d); footprint %d corners (outlines %d)"
              % (label, curve_segments, theirs, exact_segments, corners, exact_corners))


def tiny_pictures(converter, folder, failures):
    """The outline tests' small pictures, each a way a loop can go wrong."""
    for name, rows in TABLE.items():
        ink = numpy.array([[c == "#" for c in line] for line in rows])
        check_picture(converter, folder, name, ink, failures, tiny=True)


def round_art(converter, folder, failures):
    """Round art: near the outlines, and few segments against potrace's."""
    for name, make in ROUND_ART.items():
        # Specks of a few pixels need more chords than corners: they are held to the area and the topology.
        # The crescents' horns, a pixel wide and less, are rounded away by any fit of this tolerance (potrace's
        # default fit of the same bitmap loses 1.8 % of their ink), and discs of 8 to 30 pixels are mostly edge:
        # they are held to 2.5 %.
        check_picture(converter, folder, name, make(), failures, segments=name != "small_discs",
                      share=0.025 if name in ("crescents", "small_discs") else 0.005)


def lettering(converter, folder, failures):
    """Lettering typed in a font, small and large."""
    for height in ("1mm", "10mm"):
        check_picture(converter, folder, "lettering-" + height, None, failures, text=("Tessoval 电路", height),
                      pitch=0.0254)


def coarse_tolerance(converter, folder, failures):
    """A coarser tolerance keeps every promise too."""
    check_picture(converter, folder, "discs_and_rings-2px", ROUND_ART["discs_and_rings"](), failures,
                  tolerance_px=2)


def forms_read_back(converter, folder, failures):
    """The curves in the other files that hold outlines: pcbnew loads a board of them, whose footprint has the
    polygons of the footprint file, crossing nowhere; ezdxf reads every DXF form's chords on the copper and its
    mask, the same loops as R12's polylines."""
    ink = ROUND_ART["discs_and_rings"]()
    h, w = ink.shape
    pbm = os.path.join(folder, "art.pbm")
    with open(pbm, "w") as out:
        out.write("P1\n%d %d\n" % (w, h))
        for row in ink:
            out.write(" ".join("1" if v else "0" for v in row) + "\n")
    common = ["--quiet", "--shapes", "curves", "--pitch", "%gmm" % PITCH_MM, "--layer", "F.SilkS"]
    library = os.path.join(folder, "art.pretty")
    os.makedirs(library)
    convert(converter, common + ["-o", os.path.join(library, "art.kicad_mod"), pbm])
    problems, corners = kicad_problems(library, "art", w, h, round(PITCH_MM * 1e6))
    failures.extend("footprint: " + problem for problem in problems)
    board_path = os.path.join(folder, "art.kicad_pcb")
    convert(converter, common + ["--format", "kicad-board", "-o", board_path, pbm])
    board = pcbnew.LoadBoard(board_path)
    points = 0
    for footprint in board.GetFootprints():
        for item in footprint.GraphicalItems():
            if item.GetShape() == pcbnew.SHAPE_T_POLY:
                poly = item.GetPolyShape()
                points += sum(poly.Outline(i).PointCount() for i in range(poly.OutlineCount()))
    if points != corners or corners == 0:
        failures.append("board: %d polygon points, the footprint %d" % (points, corners))
    import ezdxf
    loops = {}
    for form in ("r12", "r2000", "r2000-hatch"):
        path = os.path.join(folder, form + ".dxf")
        convert(converter, ["--quiet", "--shapes", "curves", "--mask", "--dxf", form, "-o", path, pbm])
        drawing = ezdxf.readfile(path)
        found = {}
        for entity in drawing.modelspace():
            layer = entity.dxf.layer
            if entity.dxftype() == "POLYLINE":
                found.setdefault(layer, []).append(len(list(entity.vertices)))
            elif entity.dxftype() == "LWPOLYLINE":
                found.setdefault(layer, []).append(len(entity))
            elif entity.dxftype() == "HATCH":
                found.setdefault(layer, []).extend(len(p.vertices) for p in entity.paths)
            else:
                failures.append("%s: a %s" % (form, entity.dxftype()))
        for layer in found:
            found[layer].sort()
        loops[form] = found
        if sorted(found) != ["F_CU", "F_MASK"] or found["F_CU"] != found["F_MASK"]:
            failures.append("%s: the copper and its mask differ: %s" % (form, sorted(found)))
    for form in ("r2000", "r2000-hatch"):
        if loops[form] != loops["r12"]:
            failures.append("%s: other loops than R12's" % form)


if __name__ == "__main__":
    sys.exit(properties.main({"tiny_pictures": tiny_pictures, "round_art": round_art, "lettering": lettering,
                              "coarse_tolerance": coarse_tolerance, "forms_read_back": forms_read_back}))
