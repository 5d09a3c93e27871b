# --mask with --mask-margin read back by KiCad 9 (pcbnew), ezdxf and the SVG's own paths: every pixel centre
# within the margin of the copper is open, none further, past the picture's edge too; the copper stays the ink;
# and a margin below half a pixel leaves the opening the copper's, with a warning; an artwork's silkscreen with a
# board maker's rules is kept its clearance from every opening KiCad reads. Run with Debian's python3.
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artwork  # noqa: E402
import outlines_read_back as outlines  # noqa: E402
import properties  # noqa: E402

import ezdxf  # noqa: E402
import pcbnew  # noqa: E402
from shapely.geometry import Point, Polygon  # noqa: E402
from shapely.ops import unary_union  # noqa: E402

PICTURES = {
    "nested": outlines.PICTURES["nested"],
    "pinch_hole": outlines.PICTURES["pinch_hole"],
    "checker": outlines.PICTURES["checker"],
    "speck": outlines.PICTURES["speck"],
    # Copper at every edge, a slot narrower than two margins, and a hole the margin closes.
    "edges": ["##..#..###", "#...#....#", "..........", "#.#####..#", "#.#...#..#", "#.#####..#", "##......##"],
}

# (pitch nm, margin nm): a pixel's reach, two, a margin between two reaches, and the most there is.
SIZES = [(1_000_000, 600_000), (250_000, 550_000), (400_000, 1_000_000), (100_000, 50_000)]


def near(rows, c, r, pitch, margin):
    """Whether the centre of pixel (c, r) lies within `margin` of an ink pixel's square, in half pixels exactly."""
    for y, row in enumerate(rows):
        for x, ink in enumerate(row):
            if ink:
                dx = max(0, 2 * abs(x - c) - 1)
                dy = max(0, 2 * abs(y - r) - 1)
                if pitch * pitch * (dx * dx + dy * dy) <= 4 * margin * margin:
                    return True
    return False


def centres(rows, reach):
    h, w = len(rows), len(rows[0])
    for r in range(-reach - 1, h + reach + 1):
        for c in range(-reach - 1, w + reach + 1):
            yield c, r


def convert(converter, arguments):
    return subprocess.run([converter] + arguments, capture_output=True, text=True, timeout=60)


def kicad_open(library, footprint, rows, pitch, layer):
    loaded = pcbnew.FootprintLoad(library, footprint)
    assert loaded is not None, "KiCad did not load " + footprint
    polygons = [item.GetPolyShape() for item in loaded.GraphicalItems() if item.GetLayer() == layer]
    h, w = len(rows), len(rows[0])
    x0, y0 = (w * pitch) // 2, (h * pitch) // 2

    def at(c, r):
        point = pcbnew.VECTOR2I(c * pitch + pitch // 2 - x0, r * pitch + pitch // 2 - y0)
        return any(p.Contains(point) for p in polygons)
    return at


def dxf_open(path, rows, pitch, layer):
    loops = [Polygon([tuple(v.dxf.location)[:2] for v in e.vertices])
             for e in ezdxf.readfile(path).modelspace() if e.dxf.layer == layer]
    h = len(rows)
    mm = pitch / 1e6

    def at(c, r):
        point = Point((c + 0.5) * mm, (h - r - 0.5) * mm)
        return sum(loop.contains(point) for loop in loops) % 2 == 1
    return at


def svg_loops(group):
    """The loops of every path in a layer group: M x y, then H and V to each corner, Z."""
    loops = []
    for d in re.findall(r'<path d="([^"]*)"', group):
        for part in d.split("Z"):
            if not part:
                continue
            tokens = re.findall(r"[MHV]|-?[0-9.]+", part)
            x, y = float(tokens[1]), float(tokens[2])
            points = [(x, y)]
            i = 3
            while i < len(tokens):
                if tokens[i] == "H":
                    x = float(tokens[i + 1])
                else:
                    y = float(tokens[i + 1])
                points.append((x, y))
                i += 2
            loops.append(Polygon(points))
    return loops


def svg_open(path, pitch, layer):
    groups = dict((name, body) for name, body in re.findall(
        r'<g id="([^"]*)" inkscape:label="[^"]*" inkscape:groupmode="layer"[^>]*>(.*?)</g>', open(path).read(), re.S))
    loops = svg_loops(groups.get(layer, ""))
    mm = pitch / 1e6

    def at(c, r):
        point = Point((c + 0.5) * mm, (r + 0.5) * mm)
        return sum(loop.contains(point) for loop in loops) % 2 == 1
    return at


def check(label, rows, pitch, margin, at, failures, reach):
    wrong = [(c, r) for c, r in centres(rows, reach) if at(c, r) != near(rows, c, r, pitch, margin)]
    if wrong:
        failures.append("%s: opening wrong at %s" % (label, wrong[:6]))


def copper_stays(label, rows, at, failures):
    wrong = [(c, r) for c, r in centres(rows, 0)
             if at(c, r) != (0 <= r < len(rows) and 0 <= c < len(rows[0]) and rows[r][c])]
    if wrong:
        failures.append("%s: copper wrong at %s" % (label, wrong[:6]))


def grown_by_the_margin(converter, folder, failures, jobs=()):
    library = os.path.join(folder, "margin.pretty")
    os.makedirs(library)
    for name, lines in PICTURES.items():
        rows = [[ch == "#" for ch in line] for line in lines]
        picture = os.path.join(folder, name + ".pbm")
        artwork.write_pbm(picture, rows)
        for pitch, margin in SIZES:
            reach = margin // pitch + 2
            common = ["--layer", "F.Cu", "--mask", "--pitch", "%.6fmm" % (pitch / 1e6),
                      "--mask-margin", "%.6fmm" % (margin / 1e6)] + list(jobs)
            label = "%s at %d nm, margin %d nm" % (name, pitch, margin)
            footprint = "%s_%d_%d" % (name, pitch, margin)
            result = convert(converter, common + ["-o", os.path.join(library, footprint + ".kicad_mod"), picture])
            lost = 2 * margin < pitch
            if result.returncode != 0 or (("below half a pixel" in result.stderr) != lost):
                failures.append("%s: exit %d, %s" % (label, result.returncode, result.stderr))
                continue
            check(label + " kicad", rows, pitch, 0 if lost else margin,
                  kicad_open(library, footprint, rows, pitch, pcbnew.F_Mask), failures, reach)
            copper_stays(label + " kicad", rows, kicad_open(library, footprint, rows, pitch, pcbnew.F_Cu),
                         failures)
            dxf = os.path.join(folder, footprint + ".dxf")
            convert(converter, common + ["--quiet", "-o", dxf, picture])
            check(label + " dxf", rows, pitch, 0 if lost else margin, dxf_open(dxf, rows, pitch, "F_MASK"),
                  failures, reach)
            copper_stays(label + " dxf", rows, dxf_open(dxf, rows, pitch, "F_CU"), failures)
            audit = ezdxf.readfile(dxf).audit()
            if audit.has_errors:
                failures.append("%s dxf: ezdxf's audit: %s" % (label, [e.message for e in audit.errors]))
            svg = os.path.join(folder, footprint + ".svg")
            convert(converter, common + ["--quiet", "-o", svg, picture])
            check(label + " svg", rows, pitch, 0 if lost else margin, svg_open(svg, pitch, "F.Mask"), failures,
                  reach)
            copper_stays(label + " svg", rows, svg_open(svg, pitch, "F.Cu"), failures)


def grown_on_threads(converter, folder, failures):
    """The same openings when the outlines are traced in strips on several threads."""
    grown_by_the_margin(converter, folder, failures, ["--jobs", "4"])


def preset_expansion(converter, folder, failures):
    """The preset's expansion is the margin when none is given: 0.05 mm for JLCPCB, two pixels of 0.025 mm."""
    library = os.path.join(folder, "margin.pretty")
    os.makedirs(library)
    rows = [[ch == "#" for ch in line] for line in PICTURES["edges"]]
    picture = os.path.join(folder, "edges.pbm")
    artwork.write_pbm(picture, rows)
    path = os.path.join(library, "preset.kicad_mod")
    convert(converter, ["--layer", "F.Cu", "--mask", "--pitch", "0.025mm", "--fab", "jlcpcb", "-o", path, picture])
    check("jlcpcb's expansion kicad", rows, 25_000, 50_000,
          kicad_open(library, "preset", rows, 25_000, pcbnew.F_Mask), failures, 4)


def pads_carry_the_margin(converter, folder, failures):
    """With --pads, KiCad 9 reads the margin as each pad's own and finds no mask art beside the pads."""
    library = os.path.join(folder, "pads.pretty")
    os.makedirs(library)
    rows = [[ch == "#" for ch in line] for line in PICTURES["edges"]]
    picture = os.path.join(folder, "edges.pbm")
    artwork.write_pbm(picture, rows)
    for margin in (50_000, 30_000, 1_000_000):
        name = "pads_%d" % margin
        result = convert(converter, ["--layer", "F.Cu", "--mask", "--pads", "1", "--pitch", "0.1mm", "--mask-margin",
                                     "%.6fmm" % (margin / 1e6), "-o", os.path.join(library, name + ".kicad_mod"),
                                     picture])
        if result.returncode != 0 or "below half a pixel" in result.stderr:
            failures.append("pads, margin %d nm: exit %d, %s" % (margin, result.returncode, result.stderr))
            continue
        footprint = pcbnew.FootprintLoad(library, name)
        margins = set(pad.GetLocalSolderMaskMargin() for pad in footprint.Pads())
        if margins != {margin}:
            failures.append("pads, margin %d nm: the pads' margins are %s" % (margin, sorted(margins)))
        art = [shape for shape in footprint.GraphicalItems() if shape.GetLayer() == pcbnew.F_Mask]
        if art:
            failures.append("pads, margin %d nm: %d shapes of mask art beside the pads" % (margin, len(art)))


def kicad_polygons(library, footprint, layer):
    """The shapes of a footprint's layer as shapely polygons, in KiCad's nm, holes and all."""
    loaded = pcbnew.FootprintLoad(library, footprint)
    polygons = []
    for item in loaded.GraphicalItems():
        if item.GetLayer() != layer:
            continue
        shape = item.GetPolyShape()
        for i in range(shape.OutlineCount()):
            def points(chain):
                return [(chain.CPoint(j).x, chain.CPoint(j).y) for j in range(chain.PointCount())]
            holes = [points(shape.Hole(i, k)) for k in range(shape.HoleCount(i))]
            polygons.append(Polygon(points(shape.Outline(i)), holes))
    return unary_union(polygons)


# Copper pads and a slot of copper, under silkscreen drawn over all the board but a corner: 40 x 30 pixels.
SILK_COPPER = ["." * 40] * 4 + [".." + "#" * 6 + "." * 10 + "#" * 3 + "." * 19] * 5 + ["." * 40] * 6 + \
    ["." * 8 + "#" + "." * 31] * 6 + ["." * 40] * 9
SILK_DRAWN = ["#" * 40] * 26 + ["#" * 30 + "." * 10] * 4


def silkscreen_kept_from_openings(converter, folder, failures):
    """With --fab jlcpcb, KiCad 9 finds no silkscreen pixel centre within 0.15 mm of an opening (the copper grown
    by the maker's 0.05 mm), and every drawn silkscreen pixel further off kept; the summary counts the cut."""
    library = os.path.join(folder, "silk.pretty")
    os.makedirs(library)
    copper = [[ch == "#" for ch in line] for line in SILK_COPPER]
    silk = [[ch == "#" for ch in line] for line in SILK_DRAWN]
    pictures = []
    for layer, rows in (("F.Cu", copper), ("F.SilkS", silk)):
        path = os.path.join(folder, layer.replace(".", "_") + ".pbm")
        artwork.write_pbm(path, rows)
        pictures += ["--art", "%s=%s" % (layer, path)]
    pitch, clearance = 50_000, 150_000
    for label, extra in (("as drawn", []), ("mirrored", ["--mirror"]), ("margin 0.1 mm", ["--mask-margin", "0.1mm"])):
        name = "silk_%d" % len(os.listdir(library))
        result = convert(converter, pictures + ["--mask", "--fab", "jlcpcb", "--pitch", "0.05mm", *extra, "-o",
                                                os.path.join(library, name + ".kicad_mod")])
        if result.returncode != 0:
            failures.append("%s: exit %d, %s" % (label, result.returncode, result.stderr))
            continue
        rows = artwork.transformed(silk, mirror="--mirror" in extra)
        opening = kicad_polygons(library, name, pcbnew.F_Mask)
        if opening.is_empty:
            failures.append("%s: no opening read" % label)
            continue
        at = kicad_open(library, name, rows, pitch, pcbnew.F_SilkS)
        h, w = len(rows), len(rows[0])
        kept, near_kept, far_cut = 0, [], []
        for r in range(h):
            for c in range(w):
                centre = Point(c * pitch + pitch // 2 - (w * pitch) // 2, r * pitch + pitch // 2 - (h * pitch) // 2)
                far = opening.distance(centre) > clearance
                if at(c, r):
                    kept += 1
                    if not far:
                        near_kept.append((c, r))
                elif rows[r][c] and far:
                    far_cut.append((c, r))
        if near_kept:
            failures.append("%s: silkscreen within 0.15 mm of an opening at %s" % (label, near_kept[:6]))
        if far_cut:
            failures.append("%s: silkscreen further off cut at %s" % (label, far_cut[:6]))
        cut = sum(map(sum, rows)) - kept
        said = "%d silkscreen pixels cut within 0.15 mm of the mask's openings" % cut
        if said not in result.stdout:
            failures.append("%s: the summary does not say %r: %r" % (label, said, result.stdout))


if __name__ == "__main__":
    sys.exit(properties.main({"grown_by_the_margin": grown_by_the_margin, "grown_on_threads": grown_on_threads,
                              "preset_expansion": preset_expansion,
                              "pads_carry_the_margin": pads_carry_the_margin,
                              "silkscreen_kept_from_openings": silkscreen_kept_from_openings}))
