#!/usr/bin/python3
# One artwork on several layers, read back by readers that are not ours: KiCad's pcbnew finds on every layer of
# the footprint exactly that layer's ink at every pixel centre, librsvg draws each Inkscape layer group as its
# layer, ezdxf's loops on each DXF layer hold its ink. The artwork (copper with its mask, silkscreen partly over the
# copper, the board on Edge.Cuts) is made three ways from one drawing: a picture a layer, one colour picture and
# its key, one SVG's Inkscape layers; all three give the same shapes. Run with Debian's python3.
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artwork  # noqa: E402
import kicad  # noqa: E402
import properties  # noqa: E402
from kicad import pcbnew  # noqa: E402
from outlines_read_back import PITCH, centres, compare, convert, dxf_ink, kicad_ink, raster_ink  # noqa: E402

W, H = 24, 16
# Rectangles (left, top, width, height) in pixels of 1 mm.
BOARD = [(1, 1, 22, 14)]
COPPER = [(3, 3, 8, 6), (12, 4, 6, 8), (14, 6, 2, 3)]  # the last is a hole cut in the second: drawn as no copper
SILK = [(6, 5, 10, 2), (2, 12, 18, 1)]


def rows_of(rectangles, holes=()):
    rows = [[False] * W for _ in range(H)]
    for (left, top, width, height), ink in [(r, True) for r in rectangles] + [(r, False) for r in holes]:
        for y in range(top, top + height):
            for x in range(left, left + width):
                rows[y][x] = ink
    return rows


BOARD_INK = rows_of(BOARD)
COPPER_INK = rows_of(COPPER[:2], COPPER[2:])
SILK_DRAWN = rows_of(SILK)
# What the board maker makes of the silkscreen: none where the mask is open (over the copper).
SILK_INK = [[s and not c for s, c in zip(srow, crow)] for srow, crow in zip(SILK_DRAWN, COPPER_INK)]
CUT = sum(s and c for srow, crow in zip(SILK_DRAWN, COPPER_INK) for s, c in zip(srow, crow))


def library(folder):
    path = os.path.join(folder, "art.pretty")
    os.makedirs(path, exist_ok=True)
    return path


def by_pictures(converter, folder, output, extra=()):
    pictures = []
    for layer, rows in (("F.Cu", COPPER_INK), ("F.SilkS", SILK_DRAWN), ("Edge.Cuts", BOARD_INK)):
        path = os.path.join(folder, layer.replace(".", "_") + ".pbm")
        artwork.write_pbm(path, rows)
        pictures += ["--art", "%s=%s" % (layer, path)]
    convert(converter, pictures + ["--mask", "--pitch", "1mm", *extra, "-o", output])


KEY = "#d4af37=F.Cu+F.Mask+Edge.Cuts,#ffff00=F.Cu+F.Mask+F.SilkS+Edge.Cuts,#ffffff=F.SilkS+Edge.Cuts," \
      "#00a000=Edge.Cuts,#0000ff=none"


def by_colours(converter, folder, output):
    path = os.path.join(folder, "colours.ppm")
    with open(path, "w") as out:
        out.write("P3\n%d %d\n255\n" % (W, H))
        for y in range(H):
            for x in range(W):
                copper, silk, board = COPPER_INK[y][x], SILK_DRAWN[y][x], BOARD_INK[y][x]
                colour = ((255, 255, 0) if copper and silk else (212, 175, 55) if copper else
                          (255, 255, 255) if silk else (0, 160, 0) if board else (0, 0, 255))
                out.write("%d %d %d\n" % colour)
    convert(converter, ["--colours", KEY, "--pitch", "1mm", "-o", output, path])


def svg_rects(rectangles, fill):
    return "".join('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' % (*r, fill) for r in rectangles)


def by_svg_layers(converter, folder, output):
    path = os.path.join(folder, "layers.svg")
    copper = '<path fill-rule="evenodd" fill="#d4af37" d="M3 3h8v6h-8zM12 4h6v8h-6zM14 6h2v3h-2z"/>'
    with open(path, "w") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                  '<svg xmlns="http://www.w3.org/2000/svg" '
                  'xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" '
                  'width="%dmm" height="%dmm" viewBox="0 0 %d %d">\n' % (W, H, W, H))
        out.write('<g inkscape:groupmode="layer" inkscape:label="Board">%s</g>\n' % svg_rects(BOARD, "#00a000"))
        out.write('<g inkscape:groupmode="layer" inkscape:label="Edge.Cuts">%s</g>\n' % svg_rects(BOARD, "#00a000"))
        # The copper's layer moved by a transform: the register holds.
        out.write('<g inkscape:groupmode="layer" inkscape:label="F.Cu" transform="translate(1,-1)">'
                  '<g transform="translate(-1,1)">%s</g></g>\n' % copper)
        out.write('<g inkscape:groupmode="layer" inkscape:label="F.SilkS">%s</g>\n' % svg_rects(SILK, "#ffffff"))
        out.write('</svg>\n')
    convert(converter, ["--svg-layers", "--mask", "--pitch", "1mm", "-o", output, path])


def shapes_of(path):
    """The footprint's text past its name and texts: its shapes."""
    text = open(path).read()
    return text[text.index("(fp_poly"):]


def three_ways_agree(converter, folder, failures):
    """--art, --colours and --svg-layers of one drawing give the same footprint shapes, byte for byte."""
    made = {}
    for name, way in (("pictures", by_pictures), ("colours", by_colours), ("svg", by_svg_layers)):
        output = os.path.join(library(folder), name + ".kicad_mod")
        way(converter, folder, output)
        made[name] = shapes_of(output)
    for name in ("colours", "svg"):
        if made[name] != made["pictures"]:
            failures.append("%s gives other shapes than a picture a layer" % name)


def kicad_layers(converter, folder, failures):
    """pcbnew finds on each layer exactly its ink at every centre, made every way."""
    for name, way in (("pictures", by_pictures), ("colours", by_colours), ("svg", by_svg_layers)):
        footprint = "art_" + name
        way(converter, folder, os.path.join(library(folder), footprint + ".kicad_mod"))
        for layer, rows in ((pcbnew.F_Cu, COPPER_INK), (pcbnew.F_Mask, COPPER_INK), (pcbnew.F_SilkS, SILK_INK)):
            found, _ = kicad_ink(library(folder), footprint, rows, layer)
            compare("%s %s" % (name, pcbnew.LayerName(layer)), rows, found, failures)
        compare(name + " Edge.Cuts", BOARD_INK, board_outline(library(folder), footprint, failures), failures)


def board_outline(folder, footprint, failures):
    """The board on Edge.Cuts, each loop an unfilled polygon of 0.1 mm: inside an odd number of loops."""
    loops = []
    for item in kicad.shapes(kicad.load(folder, footprint))[0]:
        if item.GetLayer() != pcbnew.Edge_Cuts:
            continue
        if item.GetShape() != pcbnew.SHAPE_T_POLY or item.IsFilled() or item.GetWidth() != 100_000:
            failures.append("%s: Edge.Cuts holds what is not an unfilled loop of 0.1 mm" % footprint)
            continue
        loops.append(item.GetPolyShape())
    x0, y0 = (W * PITCH) // 2, (H * PITCH) // 2
    found = {}
    for c, r, _ in centres(BOARD_INK):
        point = pcbnew.VECTOR2I(c * PITCH + PITCH // 2 - x0, r * PITCH + PITCH // 2 - y0)
        found[c, r] = sum(loop.Contains(point) for loop in loops) % 2 == 1
    return found


def silkscreen_cut(converter, folder, failures):
    """No silkscreen in any opening of the mask, on the footprint and on the board; the summary says how much
    went."""
    output = os.path.join(library(folder), "cut.kicad_mod")
    pictures = []
    for layer, rows in (("F.Cu", COPPER_INK), ("F.SilkS", SILK_DRAWN)):
        path = os.path.join(folder, layer.replace(".", "_") + ".pbm")
        artwork.write_pbm(path, rows)
        pictures += ["--art", "%s=%s" % (layer, path)]
    run = subprocess.run([converter, *pictures, "--mask", "--pitch", "1mm", "-o", output], capture_output=True,
                         text=True, timeout=60)
    if run.returncode != 0:
        failures.append("the artwork failed: %s" % run.stderr)
        return
    if "%d silkscreen pixels cut where the mask is open" % CUT not in run.stdout:
        failures.append("the summary does not say %d silkscreen pixels went: %r" % (CUT, run.stdout))
    opening, _ = kicad_ink(library(folder), "cut", COPPER_INK, pcbnew.F_Mask)
    silk, _ = kicad_ink(library(folder), "cut", SILK_INK, pcbnew.F_SilkS)
    both = [place for place, open_ in opening.items() if open_ and silk.get(place)]
    if both:
        failures.append("silkscreen in the mask's opening at %s" % both[:6])
    board = os.path.join(folder, "cut.kicad_pcb")
    convert(converter, [*pictures, "--mask", "--pitch", "1mm", "-o", board])
    loaded = pcbnew.LoadBoard(board)
    x0, y0 = None, None
    for footprint in loaded.GetFootprints():
        x0, y0 = footprint.GetPosition().x, footprint.GetPosition().y
        items = [i for i in footprint.GraphicalItems() if isinstance(i, pcbnew.PCB_SHAPE)]
    for c, r, _ in centres(COPPER_INK):
        point = pcbnew.VECTOR2I(x0 + c * PITCH + PITCH // 2 - W * PITCH // 2, y0 + r * PITCH + PITCH // 2 - H * PITCH // 2)
        layers = {i.GetLayer() for i in items if i.GetPolyShape().Contains(point)}
        if pcbnew.F_Mask in layers and pcbnew.F_SilkS in layers:
            failures.append("board: silkscreen in the mask's opening at %d, %d" % (c, r))
            break


def board_checks(converter, folder, failures):
    """The whole board of the artwork, its own Edge.Cuts the outline, passes kicad-cli's checker with no error,
    and pcbnew finds each layer's ink on it as on the footprint."""
    board = os.path.join(folder, "art.kicad_pcb")
    by_pictures(converter, folder, board)
    errors = [v for v in kicad.drc(board) if v[0] == "error"]
    if errors:
        failures.append("kicad-cli drc: %s" % errors[:3])
    loaded = pcbnew.LoadBoard(board)
    if any(item.GetLayer() == pcbnew.Edge_Cuts for item in loaded.GetDrawings()):
        failures.append("the board has an outline of its own beside the art's Edge.Cuts")
    footprint = list(loaded.GetFootprints())[0]
    x0, y0 = footprint.GetPosition().x, footprint.GetPosition().y
    items = [i for i in footprint.GraphicalItems() if isinstance(i, pcbnew.PCB_SHAPE)]
    for layer, rows in ((pcbnew.F_Cu, COPPER_INK), (pcbnew.F_Mask, COPPER_INK), (pcbnew.F_SilkS, SILK_INK)):
        covering = [i.GetPolyShape() for i in items if i.GetLayer() == layer]
        found = {}
        for c, r, _ in centres(rows):
            point = pcbnew.VECTOR2I(x0 + c * PITCH + PITCH // 2 - W * PITCH // 2,
                                    y0 + r * PITCH + PITCH // 2 - H * PITCH // 2)
            found[c, r] = any(p.Contains(point) for p in covering)
        compare("board " + pcbnew.LayerName(layer), rows, found, failures)


def group_ink(svg_text, label, folder):
    """The ink librsvg draws of the drawing with only the group labelled `label` left in it."""
    ElementTree.register_namespace("", "http://www.w3.org/2000/svg")
    ElementTree.register_namespace("inkscape", "http://www.inkscape.org/namespaces/inkscape")
    root = ElementTree.fromstring(svg_text)
    label_key = "{http://www.inkscape.org/namespaces/inkscape}label"
    for group in list(root):
        if group.get(label_key) != label:
            root.remove(group)
    alone = os.path.join(folder, "alone.svg")
    ElementTree.ElementTree(root).write(alone)
    png = os.path.join(folder, "alone.png")
    subprocess.run(["rsvg-convert", "-w", str(W * 4), "-h", str(H * 4), "-o", png, alone], check=True)
    return raster_ink(png, BOARD_INK, 4)


def svg_groups(converter, folder, failures):
    """One Inkscape layer group a layer, bottom up, each drawn by librsvg as exactly its layer."""
    output = os.path.join(folder, "art.svg")
    by_pictures(converter, folder, output)
    text = open(output).read()
    labels = re.findall(r'<g id="[^"]*" inkscape:label="([^"]*)" inkscape:groupmode="layer"', text)
    if labels != ["F.Cu", "F.Mask", "F.SilkS", "Edge.Cuts"]:
        failures.append("groups %s, not bottom up F.Cu, F.Mask, F.SilkS, Edge.Cuts" % labels)
    for label, rows in (("F.Cu", COPPER_INK), ("F.Mask", COPPER_INK), ("F.SilkS", SILK_INK)):
        compare("svg " + label, rows, group_ink(text, label, folder), failures)
    edge = re.search(r'inkscape:label="Edge.Cuts"[^>]*>(.*?)</g>', text, re.S).group(1)
    if edge.count("M") != 1 or 'fill="none"' not in text.split('inkscape:label="Edge.Cuts"')[1].split(">")[0]:
        failures.append("Edge.Cuts is not one drawn loop")


def dxf_layers(converter, folder, failures):
    """ezdxf's loops on each DXF layer hold exactly that layer's ink."""
    output = os.path.join(folder, "art.dxf")
    by_pictures(converter, folder, output)
    for name, rows in (("F_CU", COPPER_INK), ("F_MASK", COPPER_INK), ("F_SILKS", SILK_INK),
                       ("EDGE_CUTS", BOARD_INK)):
        found, loops = dxf_ink(output, rows, name)
        compare("dxf " + name, rows, found, failures)
        if loops == 0:
            failures.append("dxf: no loop on %s" % name)


if __name__ == "__main__":
    sys.exit(properties.main({"three_ways_agree": three_ways_agree, "kicad_layers": kicad_layers,
                              "silkscreen_cut": silkscreen_cut, "board_checks": board_checks,
                              "svg_groups": svg_groups,
                              "dxf_layers": dxf_layers}))
