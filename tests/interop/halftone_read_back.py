#!/usr/bin/python3
# Half-tones read back by readers that are not ours: KiCad 9 loads a grey ramp's half-tone as filled circles (the
# dots) and polygons (the solid ink, its round holes cut in by slits), and every dot, gap, hole and web measured on
# those circles and polygons meets the board maker's rules; the dots' areas rise with the ramp and the holes' fall;
# each tenth of the ramp is covered within 5 points of its mean darkness, in KiCad's shapes and in gerbv's drawing
# of the Gerber file; ezdxf and the SVG hold KiCad's dots as circles; kicad-cli's checker finds the boards sound; a
# flat grey gives one dot size, white no ink and black solid ink. Run with Debian's python3.
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artwork  # noqa: E402
import kicad  # noqa: E402
import properties  # noqa: E402
from cad_formats_read_back import gerbv_image, MARGIN, dark  # noqa: E402
from kicad import pcbnew  # noqa: E402

W, H = 600, 150         # pixels of the ramp
PITCH_MM = 0.1
STROKE = GAP = 0.15     # JLCPCB's silkscreen, mm
CELL = 5 * 0.15         # the default cell
# The screen keeps within the picture: a cell whose diamond would reach past an edge is left white, so the art's
# edges are a zigzag up to a whole diagonal of a cell in.
EDGE = math.sqrt(2) * CELL
NM = 1e6
TOLERANCE = 2e-6        # mm: a polygon's corners are whole nanometres


def ramp():
    """Darkness rising from white at the left to black at the right."""
    return [[255 - round(x * 255 / (W - 1)) for x in range(W)] for _ in range(H)]


def convert(converter, folder, name, rows, suffix, extra=()):
    picture = os.path.join(folder, name + ".pgm")
    artwork.write_pgm(picture, rows)
    output = os.path.join(folder, name + suffix)
    result = subprocess.run([converter, "--quiet", "--halftone", "--fab", "jlcpcb", "--layer", "F.SilkS", "--pitch",
                             "%gmm" % PITCH_MM, *extra, "-o", output, picture],
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("the half-tone was not written: %s" % result.stderr)
    return output


class Loaded:
    """A footprint's half-tone as KiCad loads it, in mm from the picture's top-left corner: the dots (centre x,
    centre y, radius), the round holes (centre x, centre y, inner radius, outer radius), and the solid ink with the
    holes and without (SHAPE_POLY_SETs in nm, the picture's top-left corner at the origin)."""

    def __init__(self, folder, name, size=(W, H)):
        footprint = kicad.load(folder, name)
        # The footprint's origin is the picture's centre.
        dx, dy = size[0] * PITCH_MM / 2 * NM, size[1] * PITCH_MM / 2 * NM
        self.dots, self.holes = [], []
        self.solid = pcbnew.SHAPE_POLY_SET()
        self.filled = pcbnew.SHAPE_POLY_SET()
        for item in footprint.GraphicalItems():
            if item.GetShape() == pcbnew.SHAPE_T_CIRCLE:
                if not item.IsFilled():
                    raise AssertionError("a dot is not filled")
                centre = item.GetCenter()
                self.dots.append(((centre.x + dx) / NM, (centre.y + dy) / NM, item.GetRadius() / NM))
            elif item.GetShape() == pcbnew.SHAPE_T_POLY:
                chain = item.GetPolyShape().Outline(0)
                points = [(chain.CPoint(i).x + dx, chain.CPoint(i).y + dy) for i in range(chain.PointCount())]
                self.solid.AddOutline(self.chain(points))
                self.filled.AddOutline(self.chain(self.cut_holes(points)))
            else:
                raise AssertionError("KiCad loads a %s" % item.GetShapeStr())
        self.solid.Simplify()
        self.filled.Simplify()

    @staticmethod
    def chain(points):
        line = pcbnew.SHAPE_LINE_CHAIN()
        for x, y in points:
            line.Append(int(x), int(y))
        line.SetClosed(True)
        return line

    def cut_holes(self, points):
        """The polygon's points without its holes, each hole (a slit down from a corner, a ring of points round
        one centre, a slit back up a nanometre beside it) measured as it is taken out."""
        kept, i = [], 0
        while i < len(points):
            kept.append(points[i])
            j = i + 1
            if j < len(points) and points[j][0] == points[i][0]:
                # Down a slit: the ring runs until a point a nanometre to the right of its top.
                k = j + 1
                while k < len(points) and not (points[k][0] == points[j][0] + 1 and points[k][1] == points[j][1]):
                    k += 1
                ring = points[j:k]
                if k < len(points) and len(ring) >= 16:
                    cx = sum(p[0] for p in ring) / len(ring)
                    cy = sum(p[1] for p in ring) / len(ring)
                    far = max(math.hypot(p[0] - cx, p[1] - cy) for p in ring)
                    # The inner radius: the nearest of the ring's edges to its centre.
                    near = min(self.to_segment((cx, cy), ring[m], ring[(m + 1) % len(ring)]) for m in range(len(ring)))
                    self.holes.append((cx / NM, cy / NM, near / NM, far / NM))
                    i = k + 2  # past the slit's way back up, to the point on the edge
                    continue
            i += 1
        return kept

    @staticmethod
    def to_segment(p, a, b):
        dx, dy = b[0] - a[0], b[1] - a[1]
        t = max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy)))
        return math.hypot(a[0] + t * dx - p[0], a[1] + t * dy - p[1])


def near_pairs(items, reach):
    """Pairs of items (x, y first) whose centres lie within `reach` mm, through a grid of buckets."""
    buckets = {}
    for index, item in enumerate(items):
        buckets.setdefault((int(item[0] // reach), int(item[1] // reach)), []).append(index)
    for (bx, by), members in buckets.items():
        for ox in (-1, 0, 1):
            for oy in (-1, 0, 1):
                for a in members:
                    for b in buckets.get((bx + ox, by + oy), []):
                        if a < b and math.hypot(items[a][0] - items[b][0], items[a][1] - items[b][1]) <= reach:
                            yield items[a], items[b]


def tenth_of(x):
    return min(9, int(x / (W * PITCH_MM) * 10))


def the_rules_hold_on_the_circles(converter, folder, failures):
    """No dot under the stroke, no gap between dots, no hole under the gap, no web between holes under the
    stroke; no dot nearer the solid ink than the gap, no hole nearer its edge than the stroke."""
    convert(converter, folder, "ramp", ramp(), ".kicad_mod")
    loaded = Loaded(folder, "ramp")
    if len(loaded.dots) < 100 or len(loaded.holes) < 100:
        failures.append("KiCad finds %d dots and %d holes in the ramp" % (len(loaded.dots), len(loaded.holes)))
        return
    found = []
    found += ["a dot of %.4f mm" % (2 * r) for _, _, r in loaded.dots if 2 * r < STROKE - TOLERANCE]
    found += ["a hole of %.4f mm" % (2 * near) for _, _, near, _ in loaded.holes if 2 * near < GAP - TOLERANCE]
    for a, b in near_pairs(loaded.dots, 1.5 * CELL):
        gap = math.hypot(a[0] - b[0], a[1] - b[1]) - a[2] - b[2]
        if gap < GAP - TOLERANCE:
            found.append("a gap of %.4f mm between dots at %.3f, %.3f" % (gap, a[0], a[1]))
    for a, b in near_pairs(loaded.holes, 1.5 * CELL):
        web = math.hypot(a[0] - b[0], a[1] - b[1]) - a[3] - b[3]
        if web < STROKE - TOLERANCE:
            found.append("a web of %.4f mm between holes at %.3f, %.3f" % (web, a[0], a[1]))
    outside = pcbnew.SHAPE_POLY_SET()
    frame = Loaded.chain([(-10 * NM, -10 * NM), ((W * PITCH_MM + 10) * NM, -10 * NM),
                          ((W * PITCH_MM + 10) * NM, (H * PITCH_MM + 10) * NM), (-10 * NM, (H * PITCH_MM + 10) * NM)])
    outside.AddOutline(frame)
    outside.BooleanSubtract(loaded.filled)
    for x, y, r in loaded.dots:
        apart = math.sqrt(loaded.filled.SquaredDistance(pcbnew.VECTOR2I(int(x * NM), int(y * NM)))) / NM - r
        if apart < GAP - TOLERANCE:
            found.append("a dot %.4f mm from the solid ink at %.3f, %.3f" % (apart, x, y))
    for x, y, _, far in loaded.holes:
        web = math.sqrt(outside.SquaredDistance(pcbnew.VECTOR2I(int(x * NM), int(y * NM)))) / NM - far
        if web < STROKE - TOLERANCE:
            found.append("a web of %.4f mm from a hole at %.3f, %.3f to the edge of the ink" % (web, x, y))
    if found:
        failures.append("%d places break JLCPCB's silkscreen rules: %s" % (len(found), "; ".join(found[:8])))


def disc_in_box(x, y, r, left, right, top, bottom, slices=48):
    """The area of a disc inside a box, by slices across it."""
    area = 0.0
    for k in range(slices):
        sy = y - r + (k + 0.5) * 2 * r / slices
        if not top <= sy <= bottom:
            continue
        half = math.sqrt(max(r * r - (sy - y) ** 2, 0))
        area += max(0.0, min(x + half, right) - max(x - half, left)) * 2 * r / slices
    return area


def kicad_follows_the_ramp(converter, folder, failures):
    """The dots' areas rise with the ramp and the holes' fall; each tenth's ink covers its mean darkness within
    5 points, inside the EDGE the screen leaves white round the picture."""
    convert(converter, folder, "ramp", ramp(), ".kicad_mod")
    loaded = Loaded(folder, "ramp")
    dots = [[] for _ in range(10)]
    holes = [[] for _ in range(10)]
    for x, _, r in loaded.dots:
        dots[tenth_of(x)].append(math.pi * r * r)
    for x, _, near, far in loaded.holes:
        holes[tenth_of(x)].append(math.pi * near * far)
    # Tenths of dots alone, and of holes alone (where the halves meet, both are the smaller sizes beside the
    # other half).
    mean = [sum(d) / len(d) for d, h in zip(dots, holes) if d and not h]
    if mean != sorted(mean) or len(mean) < 4:
        failures.append("the dots' mean areas do not rise with the ramp: %s" % mean)
    mean = [sum(h) / len(h) for d, h in zip(dots, holes) if h and not d]
    if mean != sorted(mean, reverse=True) or len(mean) < 4:
        failures.append("the holes' mean areas do not fall with the ramp: %s" % mean)
    top, bottom = EDGE, H * PITCH_MM - EDGE
    for t in range(10):
        left, right = max(t * W * PITCH_MM / 10, EDGE), min((t + 1) * W * PITCH_MM / 10, W * PITCH_MM - EDGE)
        box = pcbnew.SHAPE_POLY_SET()
        box.AddOutline(Loaded.chain([(left * NM, top * NM), (right * NM, top * NM), (right * NM, bottom * NM),
                                     (left * NM, bottom * NM)]))
        box.BooleanIntersection(loaded.solid)
        covered = box.Area() / NM / NM + sum(disc_in_box(x, y, r, left, right, top, bottom) for x, y, r in loaded.dots)
        share = covered / ((right - left) * (bottom - top))
        if abs(share - (t + 0.5) / 10) > 0.05:
            failures.append("KiCad: tenth %d of the ramp is %.1f %% covered, not about %d %%" % (t, 100 * share, 10 * t + 5))


def gerbv_follows_the_ramp(converter, folder, failures):
    """gerbv's drawing of the Gerber file covers each tenth of the ramp within 5 points of its mean darkness, inside
    the EDGE."""
    path = convert(converter, folder, "ramp", ramp(), ".gbr")
    scale = 40  # screen pixels a mm
    image = gerbv_image(path, folder, W * PITCH_MM, H * PITCH_MM, scale)
    rows = range(int(EDGE * scale), int((H * PITCH_MM - EDGE) * scale))
    for t in range(10):
        columns = range(int(max(t * W * PITCH_MM / 10, EDGE) * scale),
                        int(min((t + 1) * W * PITCH_MM / 10, W * PITCH_MM - EDGE) * scale))
        inked = sum(dark(image, MARGIN + c, MARGIN + r) for r in rows for c in columns)
        share = inked / (len(rows) * len(columns))
        if abs(share - (t + 0.5) / 10) > 0.05:
            failures.append("gerbv: tenth %d of the ramp is %.1f %% covered, not about %d %%" % (t, 100 * share, 10 * t + 5))


def flat_greys_white_and_black(converter, folder, failures):
    """A flat light grey is one dot size throughout; white is no ink at all; black is solid ink alone."""
    def loaded(name, grey):
        convert(converter, folder, name, [[grey] * 200 for _ in range(100)], ".kicad_mod")
        return Loaded(folder, name, (200, 100))
    grey = loaded("grey", 190)
    sizes = sorted(set(round(2 * r, 6) for _, _, r in grey.dots))
    if len(sizes) != 1 or grey.holes or grey.solid.OutlineCount():
        failures.append("a flat grey gives dots of %s mm, %d holes" % (sizes, len(grey.holes)))
    white = loaded("white", 255)
    if white.dots or white.solid.OutlineCount():
        failures.append("white gives %d dots and %d pieces of ink" % (len(white.dots), white.solid.OutlineCount()))
    black = loaded("black", 0)
    inside = pcbnew.SHAPE_POLY_SET()
    inside.AddOutline(Loaded.chain([(EDGE * NM, EDGE * NM), ((20 - EDGE) * NM, EDGE * NM),
                                    ((20 - EDGE) * NM, (10 - EDGE) * NM), (EDGE * NM, (10 - EDGE) * NM)]))
    whole = inside.Area()
    inside.BooleanIntersection(black.solid)
    if black.dots or black.holes or abs(inside.Area() - whole) > 1e-6 * whole:
        failures.append("black gives %d dots, %d holes, %.4f of its inside covered"
                        % (len(black.dots), len(black.holes), inside.Area() / whole))


def ezdxf_and_svg_hold_the_same_dots(converter, folder, failures):
    """ezdxf finds KiCad's dots as CIRCLEs on the layer, and the SVG holds them as circles, at the same places and
    of the same sizes."""
    import ezdxf
    import xml.etree.ElementTree as ElementTree
    convert(converter, folder, "ramp", ramp(), ".kicad_mod")
    expected = sorted((round(x, 5), round(y, 5), round(r, 5)) for x, y, r in Loaded(folder, "ramp").dots)
    for form in ([], ["--dxf", "r2000"]):
        path = convert(converter, folder, "ramp%d" % len(form), ramp(), ".dxf", form)
        circles = sorted((round(e.dxf.center.x, 5), round(H * PITCH_MM - e.dxf.center.y, 5), round(e.dxf.radius, 5))
                         for e in ezdxf.readfile(path).modelspace().query("CIRCLE") if e.dxf.layer == "F_SILKS")
        if circles != expected:
            failures.append("ezdxf finds %d circles (%s), KiCad %d dots" % (len(circles), form, len(expected)))
    path = convert(converter, folder, "ramp", ramp(), ".svg")
    found = sorted((round(float(c.get("cx")), 5), round(float(c.get("cy")), 5), round(float(c.get("r")), 5))
                   for c in ElementTree.parse(path).iter("{http://www.w3.org/2000/svg}circle"))
    if found != expected:
        failures.append("the SVG holds %d circles, KiCad %d dots" % (len(found), len(expected)))


def kicad_checks_the_boards(converter, folder, failures):
    """kicad-cli's checker finds nothing wrong with a board of the ramp's half-tone on silkscreen or copper."""
    for layer in ("F.SilkS", "F.Cu"):
        path = convert(converter, folder, "ramp-" + layer.replace(".", "_"), ramp(), ".kicad_pcb", ["--layer", layer])
        for severity, kind, description, _ in kicad.drc(path):
            failures.append("kicad-cli drc on %s: %s %s: %s" % (layer, severity, kind, description))


if __name__ == "__main__":
    sys.exit(properties.main({
        "the_rules_hold_on_the_circles": the_rules_hold_on_the_circles,
        "kicad_follows_the_ramp": kicad_follows_the_ramp,
        "gerbv_follows_the_ramp": gerbv_follows_the_ramp,
        "flat_greys_white_and_black": flat_greys_white_and_black,
        "kicad_checks_the_boards": kicad_checks_the_boards,
        "ezdxf_and_svg_hold_the_same_dots": ezdxf_and_svg_hold_the_same_dots,
    }))
