#!/usr/bin/python3
# DXF and Gerber as CAD and CAM tools read them, on the outline tests' pictures: gerbv draws Gerber tracks and the
# board outline's loops where the ink is; each layer's X2 file function and polarity (which gerbv ignores) are read
# from the file; ezdxf finds every layer under its R12 name, a strict R12 head, and loops in mm with Y up; and the
# mask opening is the copper's shapes again, on F.Mask or B.Mask, as pcbnew, the SVG's layer groups and the DXF's
# layers hold it. Run with Debian's python3 (pcbnew, ezdxf, shapely, PIL).
import os
import re
import subprocess
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artwork  # noqa: E402
import kicad  # noqa: E402
import outlines_read_back as outlines  # noqa: E402
from outlines_read_back import PICTURES, centres, compare, convert, ink_of, write_picture  # noqa: E402

import properties  # noqa: E402
from kicad import pcbnew  # noqa: E402

import ezdxf  # noqa: E402
from PIL import Image  # noqa: E402
from shapely.geometry import Point, Polygon  # noqa: E402

MARGIN = 2  # screen pixels round the picture in gerbv's drawing


def gerbv_image(path, folder, width_mm, height_mm, scale):
    """gerbv's drawing of a Gerber file at `scale` screen pixels a mm, the picture's top-left MARGIN pixels in."""
    # gerbv takes an origin of at most about 20 characters ("-0.0020000x-0.0020000" is not recognized), and adds
    # a border of 5 % of the size unless told none (-B 0); a screen pixel more keeps the last row.
    png = os.path.join(folder, "gerbv.png")
    dpi = scale * 25.4
    margin_in = MARGIN / dpi
    subprocess.run(["gerbv", "-x", "png", "-B", "0", "-D", "%.6f" % dpi, "-O", "%.6fx%.6f" % (-margin_in, -margin_in),
                    "-W", "%.6fx%.6f" % (width_mm / 25.4 + 2.5 * margin_in, height_mm / 25.4 + 2.5 * margin_in),
                    "-b", "#FFFFFF", "-f", "#000000FF", "-o", png, path], check=True, capture_output=True)
    return Image.open(png).convert("RGBA")


def dark(image, x, y):
    red, green, blue, alpha = image.getpixel((int(x), int(y)))
    return alpha > 128 and red + green + blue < 3 * 128


def tracks_in_gerber(converter, folder, failures):
    """Tracks at 10 mil: ten screen pixels a pitch, ink exactly at every pixel centre (round ends included), one
    operation a track, a flash for each track of one pixel; on the board outline too, at the same width."""
    width_mil, scale_per_pitch = 10, 10
    pitch_mm = width_mil * 0.0254
    for name, layer in [(name, "F.Cu") for name in PICTURES] + [("nested", "Edge.Cuts"), ("checker", "Edge.Cuts")]:
        rows = ink_of(name)
        path = os.path.join(folder, "%s-tracks-%s.gbr" % (name, layer))
        convert(converter, ["--layer", layer, "--shapes", "tracks", "--width", str(width_mil), "-o", path,
                            write_picture(folder, name)])
        name = "%s on %s" % (name, layer)
        h, w = len(rows), len(rows[0])
        image = gerbv_image(path, folder, w * pitch_mm, h * pitch_mm, scale_per_pitch / pitch_mm)
        found = {(c, r): dark(image, MARGIN + c * scale_per_pitch + scale_per_pitch // 2,
                              MARGIN + r * scale_per_pitch + scale_per_pitch // 2)
                 for c, r, _ in centres(rows) if 0 <= c < w and 0 <= r < h}
        compare(name + " gerber tracks", rows, found, failures)
        text = open(path).read()
        tracks = artwork.runs(rows)
        flashes = sum(1 for a, b in tracks if a == b)
        if (text.count("D01*"), text.count("D03*")) != (len(tracks) - flashes, flashes):
            failures.append("%s gerber tracks: %d draws and %d flashes for %d tracks, %d of one pixel" %
                            (name, text.count("D01*"), text.count("D03*"), len(tracks), flashes))
        if "%ADD10C,0.254*%" not in text:
            failures.append("%s gerber tracks: no aperture of the width" % name)


def edges(rows):
    """Every pixel edge with whether it lies between ink and background (an edge of the outline): ((x, y) of its
    middle in pixels, on the outline)."""
    h, w = len(rows), len(rows[0])

    def ink(c, r):
        return 0 <= c < w and 0 <= r < h and rows[r][c]

    for r in range(h):
        for c in range(w + 1):
            yield (c, r + 0.5), ink(c - 1, r) != ink(c, r)
    for r in range(h + 1):
        for c in range(w):
            yield (c + 0.5, r), ink(c, r - 1) != ink(c, r)


def board_outline(converter, folder, failures):
    """Edge.Cuts: Gerber draws every loop with a 0.1 mm line on the pixel edges, fills nothing; DXF holds the loops
    on EDGE_CUTS."""
    scale = 100  # screen pixels a mm: the 0.1 mm line is ten screen pixels, centred on the edge
    for name in PICTURES:
        rows = ink_of(name)
        picture = write_picture(folder, name)
        h, w = len(rows), len(rows[0])
        path = os.path.join(folder, name + "-edge.gbr")
        convert(converter, ["--layer", "Edge.Cuts", "--pitch", "1mm", "-o", path, picture])
        text = open(path).read()
        if "G36" in text or "%TA.AperFunction,Profile*%\n%ADD10C,0.1*%" not in text:
            failures.append("%s gerber outline: not loops drawn with the 0.1 mm profile aperture" % name)
        image = gerbv_image(path, folder, w, h, scale)
        wrong = [(x, y) for (x, y), on in edges(rows)
                 if dark(image, MARGIN + x * scale, MARGIN + y * scale) != on]
        filled = [(c, r) for c, r, _ in centres(rows) if 0 <= c < w and 0 <= r < h
                  and dark(image, MARGIN + (c + 0.5) * scale, MARGIN + (r + 0.5) * scale)]
        if wrong or filled:
            failures.append("%s gerber outline: edges wrong at %s, filled at %s" % (name, wrong[:6], filled[:6]))

        dxf = os.path.join(folder, name + "-edge.dxf")
        convert(converter, ["--layer", "Edge.Cuts", "--pitch", "1mm", "-o", dxf, picture])
        found, loops = outlines.dxf_ink(dxf, rows, "EDGE_CUTS")
        compare(name + " dxf outline", rows, found, failures)
        if loops != len(ezdxf.readfile(dxf).modelspace()):
            failures.append("%s dxf outline: loops off EDGE_CUTS" % name)


# Each layer's X2 file function and polarity; bottom and inner copper have no function, whose number needs the
# board's layer count.
GERBER_LAYERS = {
    "1": ("Copper,L1,Top", "Positive"),
    "6": ("", "Positive"),
    "7": ("Legend,Top", "Positive"),
    "8": ("Legend,Bot", "Positive"),
    "11": ("Profile,NP", ""),
    "12": ("OtherDrawing,Comment", ""),
    "13": ("Soldermask,Top", "Negative"),
    "14": ("Soldermask,Bot", "Negative"),
    "2": ("", "Positive"),
    "F.Mask": ("Soldermask,Top", "Negative"),
    "B.Mask": ("Soldermask,Bot", "Negative"),
}


def gerber_attributes(converter, folder, failures):
    rows = ink_of("nested")
    picture = write_picture(folder, "nested")
    for layer, (function, polarity) in GERBER_LAYERS.items():
        path = os.path.join(folder, "layer-%s.gbr" % layer)
        convert(converter, ["--layer", layer, "--pitch", "1mm", "-o", path, picture])
        lines = open(path).read().split("\n")
        found = (
            [line[len("%TF.FileFunction,"):-2] for line in lines if line.startswith("%TF.FileFunction,")],
            [line[len("%TF.FilePolarity,"):-2] for line in lines if line.startswith("%TF.FilePolarity,")],
        )
        wanted = ([function] if function else [], [polarity] if polarity else [])
        if found != wanted:
            failures.append("layer %s gerber: function and polarity %s, not %s" % (layer, found, wanted))
        head = ["%TF.GenerationSoftware,Tessoval,Tessoval,2.0*%", "%FSLAX46Y46*%", "%MOMM*%"]
        if [line for line in lines if line in head] != head or lines[-2:] != ["M02*", ""]:
            failures.append("layer %s gerber: head or end wrong: %s ... %s" % (layer, lines[:8], lines[-3:]))
        operations = [line for line in lines if not line.startswith("%")]
        if layer != "11" and operations.index("G01*") > operations.index("G36*"):
            failures.append("layer %s gerber: no G01* before the first contour" % layer)
        if not any(re.fullmatch(r"%ADD10C,[0-9.]+\*%", line) for line in lines):
            failures.append("layer %s gerber: no aperture" % layer)
        if layer != "11":
            compare("layer %s gerber" % layer, rows, outlines.gerber_ink(path, folder, rows), failures)


R12_NAMES = ["F_CU", "IN1_CU", "IN2_CU", "IN3_CU", "IN4_CU", "B_CU", "F_SILKS", "B_SILKS", "IN5_CU", "IN6_CU",
             "EDGE_CUTS", "DWGS_USER", "F_MASK", "B_MASK"]
KICAD_NAMES = ["F.Cu", "In1.Cu", "In2.Cu", "In3.Cu", "In4.Cu", "B.Cu", "F.SilkS", "B.SilkS", "In5.Cu", "In6.Cu",
               "Edge.Cuts", "Dwgs.User", "F.Mask", "B.Mask"]


def dxf_pairs(path):
    """The drawing's (group code, value) pairs, as written."""
    lines = open(path).read().split("\n")
    assert lines[-1] == "", "the drawing does not end in a line break"
    return [(int(lines[i].strip()), lines[i + 1]) for i in range(0, len(lines) - 1, 2)]


def dxf_layers(converter, folder, failures):
    """Every layer by number and by KiCad name: its R12 name in the LAYER table and on every entity, a head of
    $ACADVER alone, closed polylines only, and nothing ezdxf's audit finds."""
    rows = ink_of("pinch_hole")
    picture = write_picture(folder, "pinch_hole")
    for code, (r12, kicad_name) in enumerate(zip(R12_NAMES, KICAD_NAMES), start=1):
        for layer in (str(code), kicad_name):
            path = os.path.join(folder, "layer-%s.dxf" % layer)
            convert(converter, ["--layer", layer, "--pitch", "1mm", "-o", path, picture])
            found, _ = outlines.dxf_ink(path, rows, r12)
            compare("layer %s dxf" % layer, rows, found, failures)
            pairs = dxf_pairs(path)
            header = pairs[:pairs.index((0, "ENDSEC"))]
            tables = [value for group, value in pairs if group == 2]
            layer_names = [pairs[i + 1][1] for i, pair in enumerate(pairs) if pair == (0, "LAYER")]
            entity_layers = {value for group, value in pairs if group == 8}
            flags = [int(next(value for group, value in pairs[i + 1:] if group == 70))
                     for i, pair in enumerate(pairs) if pair == (0, "POLYLINE")]
            if header != [(0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1009")]:
                failures.append("layer %s dxf: header %s" % (layer, header))
            if layer_names != [r12] or entity_layers != {r12} or "LAYER" not in tables:
                failures.append("layer %s dxf: layers %s, entities on %s" % (layer, layer_names, entity_layers))
            if not re.fullmatch(r"[A-Z0-9_$-]{1,31}", r12):
                failures.append("layer %s dxf: %s is not an R12 name" % (layer, r12))
            if not flags or any(flag & 1 != 1 for flag in flags):
                failures.append("layer %s dxf: polylines not closed: flags %s" % (layer, flags))
            audit = ezdxf.readfile(path).audit()
            if audit.has_errors or audit.has_fixes:
                failures.append("layer %s dxf: ezdxf's audit: %s" % (layer, [e.message for e in audit.errors +
                                                                             audit.fixes]))


def dxf_exact_millimetres(converter, folder, failures):
    """At a pitch of six decimals every coordinate is its corner's exact mm, with no trailing zero; the loops
    still hold exactly the ink (a wrong digit moves a corner)."""
    pitch_nm = 12_345
    for name in ("spiral", "odd_wide"):
        rows = ink_of(name)
        path = os.path.join(folder, name + "-fine.dxf")
        convert(converter, ["--pitch", "0.012345mm", "-o", path, write_picture(folder, name)])
        h, w = len(rows), len(rows[0])
        pairs = dxf_pairs(path)
        entities = pairs[pairs.index((2, "ENTITIES")):]
        for group, value in entities:
            if group in (10, 20) and value != "0.0":
                nm = Decimal(value) * 1_000_000
                limit = (w if group == 10 else h) * pitch_nm
                if nm != int(nm) or int(nm) % pitch_nm or not 0 <= nm <= limit or \
                        ("." in value and value.endswith("0")) or value.startswith("-"):
                    failures.append("%s dxf at 0.012345 mm: coordinate %s" % (name, value))
                    break
        drawing = ezdxf.readfile(path)
        loops = [Polygon([tuple(v.dxf.location)[:2] for v in entity.vertices]) for entity in drawing.modelspace()]
        pitch = pitch_nm / 1e6
        found = {(c, r): sum(loop.contains(Point((c + 0.5) * pitch, (h - r - 0.5) * pitch)) for loop in loops) % 2
                 == 1 for c, r, _ in centres(rows)}
        compare(name + " dxf at 0.012345 mm", rows, found, failures)


def outline_points(item):
    outline = item.GetPolyShape().Outline(0)
    return [(outline.CPoint(i).x, outline.CPoint(i).y) for i in range(outline.PointCount())]


def mask_opening(converter, folder, failures):
    """--mask: the copper's polygons again on its mask layer (KiCad), its paths again in a second layer group
    (SVG), its loops again on a second layer (DXF); and a mask layer chosen as the layer itself."""
    library = os.path.join(folder, "mask.pretty")
    os.makedirs(library, exist_ok=True)
    for name in ("nested", "pinch_hole", "checker", "spiral"):
        rows = ink_of(name)
        picture = write_picture(folder, name)
        for copper, mask, kicad_copper, kicad_mask in (("F.Cu", "F.Mask", pcbnew.F_Cu, pcbnew.F_Mask),
                                                        ("B.Cu", "B.Mask", pcbnew.B_Cu, pcbnew.B_Mask)):
            label = "%s %s --mask" % (name, copper)
            footprint = "%s_%s" % (name, copper[0])
            common = ["--layer", copper, "--mask", "--pitch", "1mm"]
            convert(converter, common + ["-o", os.path.join(library, footprint + ".kicad_mod"), picture])
            loaded = kicad.load(library, footprint)
            polygons = {kicad_copper: [], kicad_mask: []}
            for item in kicad.shapes(loaded)[0]:
                polygons.setdefault(item.GetLayer(), []).append(outline_points(item))
            if set(polygons) != {kicad_copper, kicad_mask} or polygons[kicad_copper] != polygons[kicad_mask] \
                    or not polygons[kicad_copper]:
                failures.append("%s kicad: mask polygons %s, copper %s" %
                                (label, polygons.get(kicad_mask), polygons.get(kicad_copper)))
            for layer in (kicad_copper, kicad_mask):
                found, _ = outlines.kicad_ink(library, footprint, rows, layer)
                compare("%s kicad layer %d" % (label, layer), rows, found, failures)

            svg = os.path.join(folder, footprint + ".svg")
            convert(converter, common + ["-o", svg, picture])
            groups = re.findall(r'<g id="([^"]*)" inkscape:label="([^"]*)" inkscape:groupmode="layer"[^>]*>(.*?)</g>',
                                open(svg).read(), re.S)
            if [(g[0], g[1]) for g in groups] != [(copper, copper), (mask, mask)] or groups[0][2] != groups[1][2] \
                    or "<path " not in groups[0][2]:
                failures.append("%s svg: layer groups %s" % (label, [(g[0], g[2][:60]) for g in groups]))

            dxf = os.path.join(folder, footprint + ".dxf")
            convert(converter, common + ["-o", dxf, picture])
            drawing = ezdxf.readfile(dxf)
            loops = {}
            for entity in drawing.modelspace():
                loops.setdefault(entity.dxf.layer, []).append([tuple(v.dxf.location) for v in entity.vertices])
            r12_copper, r12_mask = copper.upper().replace(".", "_"), mask.upper().replace(".", "_")
            if set(loops) != {r12_copper, r12_mask} or loops[r12_copper] != loops[r12_mask]:
                failures.append("%s dxf: loops on %s" % (label, {k: len(v) for k, v in loops.items()}))
            for layer in (r12_copper, r12_mask):
                found, _ = outlines.dxf_ink(dxf, rows, layer)
                compare("%s dxf %s" % (label, layer), rows, found, failures)

        # The mask layer itself, without copper.
        footprint = name + "_opening"
        convert(converter, ["--layer", "F.Mask", "--pitch", "1mm", "-o",
                            os.path.join(library, footprint + ".kicad_mod"), picture])
        found, polygons = outlines.kicad_ink(library, footprint, rows, pcbnew.F_Mask)
        compare(name + " kicad F.Mask alone", rows, found, failures)
        if polygons == 0:
            failures.append("%s kicad F.Mask alone: no polygon on F.Mask" % name)


if __name__ == "__main__":
    sys.exit(properties.main({"gerber_tracks": tracks_in_gerber, "gerber_outline": board_outline,
                              "gerber_attributes": gerber_attributes, "dxf_layers": dxf_layers,
                              "dxf_exact_millimetres": dxf_exact_millimetres, "mask_opening": mask_opening}))
