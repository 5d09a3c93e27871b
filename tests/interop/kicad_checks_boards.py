#!/usr/bin/python3
# KiCad 9's own tools on boards made here of the converter's footprints: kicad-cli's checker (pcb drc) finds
# exactly the violations written below for each picture, on every copper and silkscreen layer, as tracks and as
# outlines, with and without the mask opening; kicad-cli upgrades every footprint to its own form without changing
# it; and the Gerber files KiCad plots of such a board, from an auxiliary origin at the picture's bottom-left,
# draw exactly what our own Gerber of the same art draws, as gerbv renders both.
# Run with Debian's python3, for which the kicad package installs pcbnew.
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artwork  # noqa: E402
import kicad  # noqa: E402
import properties  # noqa: E402
from kicad import pcbnew  # noqa: E402
from outlines_read_back import PICTURES, convert, ink_of, write_picture  # noqa: E402

from PIL import Image, ImageChops  # noqa: E402

NM_PER_MM = 1_000_000
NM_PER_MIL = 25_400
TRACK_WIDTH_MIL = 10
COPPER = ["F.Cu", "In1.Cu", "In2.Cu", "In3.Cu", "In4.Cu", "B.Cu", "In5.Cu", "In6.Cu"]
SILKSCREEN = ["F.SilkS", "B.SilkS"]
# What kicad-cli pcb drc reports, as the kinds (severity, type) of its findings, for a picture alone inside a
# rectangle 1 mm outside it, on every copper and silkscreen layer: nothing, for every picture (copper of no net is
# held to no clearance from other copper; what can fail is the art's distance to the board's edge).
INSIDE_AN_OUTLINE = {name: set() for name in PICTURES}
# With the mask opening on top or bottom copper: an opening over two pieces of copper that are not one item is a
# solder mask bridge. As tracks that is every picture with a vertical run (it crosses the rows' runs); as
# outlines, every picture whose regions touch at a corner (each region is its own polygon).
BRIDGE = {("error", "solder_mask_bridge")}
MASKED = {
    "tracks": {"speck": set(), "full": set(), "empty": set(), "ring": BRIDGE, "nested": BRIDGE, "island": BRIDGE,
               "pinch": set(), "pinch_hole": BRIDGE, "diagonal": set(), "checker": set(), "odd_wide": set(),
               "comb": BRIDGE, "spiral": BRIDGE},
    "outlines": {"speck": set(), "full": set(), "empty": set(), "ring": set(), "nested": set(), "island": set(),
                 "pinch": BRIDGE, "pinch_hole": set(), "diagonal": BRIDGE, "checker": BRIDGE, "odd_wide": set(),
                 "comb": set(), "spiral": set()},
}
# The picture's loops as the board's own outline (Edge.Cuts, no rectangle): any loops will do, but a board needs
# at least one.
AS_THE_OUTLINE = {name: set() for name in PICTURES}
AS_THE_OUTLINE["empty"] = {("error", "invalid_outline")}


def art(converter, folder, name, layer, shapes, extra=()):
    """The picture converted into a footprint of the library art.pretty: (library, footprint, pitch in nm)."""
    library = os.path.join(folder, "art.pretty")
    os.makedirs(library, exist_ok=True)
    footprint = "%s_%s_%s%s" % (name, shapes, layer.replace(".", "_"), "".join(extra).replace("-", "_"))
    size = ["--width", str(TRACK_WIDTH_MIL)] if shapes == "tracks" else ["--pitch", "1mm"]
    convert(converter, ["--shapes", shapes, "--layer", layer, *size, *extra, "-o",
                        os.path.join(library, footprint + ".kicad_mod"), write_picture(folder, name)])
    return library, footprint, TRACK_WIDTH_MIL * NM_PER_MIL if shapes == "tracks" else NM_PER_MM


def extent(name, pitch):
    """The picture's half width and half height in nm; the footprint's origin is its centre."""
    rows = ink_of(name)
    return len(rows[0]) * pitch // 2, len(rows) * pitch // 2


def checked(folder, library, footprints, pitch, name, margin=NM_PER_MM):
    """The checker's findings on a board of the footprints inside a rectangle `margin` outside the picture (no
    rectangle when margin is None)."""
    half_w, half_h = extent(name, pitch)
    outline = None if margin is None else (-half_w - margin, -half_h - margin, half_w + margin, half_h + margin)
    board = kicad.board_with(library, footprints, outline, copper_layers=8)
    path = os.path.join(folder, (footprints if isinstance(footprints, str) else footprints[0]) + ".kicad_pcb")
    kicad.save(board, path)
    return kicad.drc(path)


def compare_findings(label, found, wanted, failures):
    kinds = {(severity, kind) for severity, kind, _, _ in found}
    if kinds != wanted:
        failures.append("%s: kicad-cli pcb drc found %s, not %s; first: %s" % (label, sorted(kinds), sorted(wanted),
                                                                              found[:2]))


def check_layers(converter, folder, failures, shapes, layers, expected, extra=()):
    """Each picture on each of the layers, all in one board (copper on different layers and silkscreen meet in
    no check; a finding names its layer)."""
    for name in PICTURES:
        made = [art(converter, folder, name, layer, shapes, extra) for layer in layers]
        library, pitch = made[0][0], made[0][2]
        compare_findings("%s as %s on %s %s" % (name, shapes, ", ".join(layers), " ".join(extra)),
                         checked(folder, library, [footprint for _, footprint, _ in made], pitch, name),
                         expected[name], failures)


def drc_tracks(converter, folder, failures):
    """Each picture as tracks of 10 mil on each copper and silkscreen layer, inside an outline."""
    check_layers(converter, folder, failures, "tracks", COPPER + SILKSCREEN, INSIDE_AN_OUTLINE)


def drc_outlines(converter, folder, failures):
    """Each picture as outlines at 1 mm a pixel on each copper and silkscreen layer, inside an outline."""
    check_layers(converter, folder, failures, "outlines", COPPER + SILKSCREEN, INSIDE_AN_OUTLINE)


def drc_mask(converter, folder, failures):
    """Each picture as top and bottom copper with its mask opening, as tracks and as outlines."""
    for shapes in ("tracks", "outlines"):
        for layer in ("F.Cu", "B.Cu"):
            check_layers(converter, folder, failures, shapes, [layer], MASKED[shapes], ["--mask"])


LOGO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "lettering.bmp")


def drc_logo(converter, folder, failures):
    """The example logo alone inside a rectangle 1 mm outside its ink, on copper (with and without its mask
    opening, mirrored on the bottom) and silkscreen: no finding at all."""
    library = os.path.join(folder, "logo.pretty")
    os.makedirs(library, exist_ok=True)
    for index, (layer, extra) in enumerate((("F.Cu", []), ("F.SilkS", []), ("F.Cu", ["--mask"]),
                                            ("B.Cu", ["--mask", "--mirror"]), ("B.SilkS", ["--mirror"]))):
        footprint = "logo_%d" % index
        convert(converter, ["--layer", layer, "--pitch", "0.1mm", *extra, "-o",
                            os.path.join(library, footprint + ".kicad_mod"), LOGO])
        box = kicad.load(library, footprint).GetBoundingBox(False)
        left, top = box.GetLeft() - NM_PER_MM, box.GetTop() - NM_PER_MM
        board = kicad.board_with(library, footprint, (left, top, box.GetRight() + NM_PER_MM,
                                                      box.GetBottom() + NM_PER_MM))
        path = os.path.join(folder, footprint + ".kicad_pcb")
        kicad.save(board, path)
        compare_findings("the logo on %s %s" % (layer, " ".join(extra)), kicad.drc(path), set(), failures)


def drc_board_outline(converter, folder, failures):
    """Each picture's loops on Edge.Cuts as the board's only outline."""
    for name in PICTURES:
        library, footprint, pitch = art(converter, folder, name, "Edge.Cuts", "outlines")
        compare_findings(name + " as the board's outline", checked(folder, library, footprint, pitch, name,
                                                                   margin=None), AS_THE_OUTLINE[name], failures)


def drc_sees_the_edge(converter, folder, failures):
    """The checker is awake on every layer the checks above use: art that reaches the board's edge is too close to
    it, on each copper layer and each silkscreen."""
    made = [art(converter, folder, "full", layer, "outlines") for layer in COPPER + SILKSCREEN]
    found = checked(folder, made[0][0], [footprint for _, footprint, _ in made], made[0][2], "full", margin=0)
    for layer in COPPER + SILKSCREEN:
        wanted = "copper_edge_clearance" if layer in COPPER else "silk_edge_clearance"
        shown = {"F.SilkS": "F.Silkscreen", "B.SilkS": "B.Silkscreen"}.get(layer, layer)  # as KiCad 9 shows it
        if not any(kind == wanted and any(item.endswith(" on " + shown) for item in items)
                   for _, kind, _, items in found):
            failures.append("full on %s at the board's edge: kicad-cli pcb drc found no %s there, but %s" % (
                layer, wanted, found[:3]))


def geometry(footprint):
    """Every drawn item of a footprint as KiCad holds it: layer, shape, width, fill, points."""
    found = []
    for item in kicad.shapes(footprint)[0]:
        if item.GetShape() == pcbnew.SHAPE_T_POLY:
            outline = item.GetPolyShape().Outline(0)
            points = tuple((outline.CPoint(i).x, outline.CPoint(i).y) for i in range(outline.PointCount()))
        else:
            points = ((item.GetStart().x, item.GetStart().y), (item.GetEnd().x, item.GetEnd().y))
        found.append((item.GetLayer(), item.GetShape(), item.GetWidth(), item.IsFilled(), points))
    return sorted(found)


def fp_upgrade(converter, folder, failures):
    """kicad-cli fp upgrade takes every footprint (tracks, outlines, masks, board outlines) to KiCad 9's form
    without an error, and what it writes holds the same items to the nanometre."""
    made = []
    for name in PICTURES:
        for layer, shapes, extra in (("F.Cu", "tracks", ()), ("B.SilkS", "outlines", ()), ("F.Cu", "outlines",
                                     ("--mask",)), ("Edge.Cuts", "outlines", ()), ("In3.Cu", "tracks", ())):
            library, footprint, _ = art(converter, folder, name, layer, shapes, extra)
            made.append(footprint)
    upgraded = os.path.join(folder, "upgraded.pretty")
    kicad.cli("fp", "upgrade", "--force", "-o", upgraded, library)
    for footprint in made:
        path = os.path.join(upgraded, footprint + ".kicad_mod")
        if not os.path.exists(path):
            failures.append("%s: not upgraded" % footprint)
            continue
        text = open(path).read()
        if "(version 20241229)" not in text:
            failures.append("%s: upgraded to %s" % (footprint, text.split("\n")[1:3]))
        if geometry(kicad.load(upgraded, footprint)) != geometry(kicad.load(library, footprint)):
            failures.append("%s: the upgraded footprint's items differ from ours" % footprint)


DOTS_PER_MM = 40
MARGIN_MM = 1


def render(gerber, png, width_mm, height_mm):
    """gerbv's drawing of a Gerber file whose picture has its bottom-left corner at the origin, MARGIN_MM round."""
    subprocess.run(["gerbv", "-x", "png", "-B", "0", "-D", "%.4f" % (DOTS_PER_MM * 25.4),
                    "-O", "%.5fx%.5f" % (-MARGIN_MM / 25.4, -MARGIN_MM / 25.4),
                    "-W", "%.5fx%.5f" % ((width_mm + 2 * MARGIN_MM) / 25.4, (height_mm + 2 * MARGIN_MM) / 25.4),
                    "-b", "#FFFFFF", "-f", "#000000FF", "-o", png, gerber], check=True, capture_output=True)
    return Image.open(png).convert("L")


# Boards plotted: the shapes, the footprints on them (layer, options), and the layers plotted, each compared with
# our Gerber of the art on that layer.
PLOTS = [("outlines", [("F.Cu", ("--mask",)), ("B.Cu", ("--mask",)), ("In1.Cu", ()), ("F.SilkS", ()),
                       ("B.SilkS", ())], ["F.Cu", "F.Mask", "B.Cu", "B.Mask", "In1.Cu", "F.SilkS", "B.SilkS"]),
         ("tracks", [("F.Cu", ()), ("In2.Cu", ()), ("B.SilkS", ())], ["F.Cu", "In2.Cu", "B.SilkS"])]
# How kicad-cli names a layer's file (with --no-protel-ext).
PLOT_NAMES = {"F.SilkS": "F_Silkscreen", "B.SilkS": "B_Silkscreen"}


def dot_rims(name, pitch):
    """Where a track of one pixel is drawn: screen pixels within 1.5 of the rim of its round dot. KiCad draws such
    a track as a line of no length, we as a flash of the same circle; gerbv rasterises the two rims a screen
    pixel and a half apart at most."""
    rows = ink_of(name)
    scale = DOTS_PER_MM * pitch / NM_PER_MM
    radius = scale / 2
    rims = set()
    for (c, r), end in artwork.runs(rows):
        if (c, r) != end:
            continue
        x0, y0 = DOTS_PER_MM * MARGIN_MM + (c + 0.5) * scale, DOTS_PER_MM * MARGIN_MM + (r + 0.5) * scale
        for y in range(int(y0 - radius) - 2, int(y0 + radius) + 3):
            for x in range(int(x0 - radius) - 2, int(x0 + radius) + 3):
                if abs(math.hypot(x + 0.5 - x0, y + 0.5 - y0) - radius) <= 1.5:
                    rims.add((x, y))
    return rims


def plotted_gerbers(converter, folder, failures):
    """KiCad's plot of each picture's board, from the drill and place origin, equals our Gerber of the art."""
    for name in PICTURES:
        for shapes, placed, plotted in PLOTS:
            made = [art(converter, folder, name, layer, shapes, extra) for layer, extra in placed]
            library, footprints, pitch = made[0][0], [footprint for _, footprint, _ in made], made[0][2]
            half_w, half_h = extent(name, pitch)
            board = kicad.board_with(library, footprints, (-half_w - NM_PER_MM, -half_h - NM_PER_MM,
                                                           half_w + NM_PER_MM, half_h + NM_PER_MM),
                                     aux_origin_nm=(-half_w, half_h), copper_layers=4)
            path = os.path.join(folder, "%s_%s.kicad_pcb" % (name, shapes))
            kicad.save(board, path)
            plots = os.path.join(folder, "%s_%s-plots" % (name, shapes))
            kicad.cli("pcb", "export", "gerbers", "--use-drill-file-origin", "--no-protel-ext", "-l",
                      ",".join(plotted), "-o", plots + "/", path)
            width_mm, height_mm = 2 * half_w / NM_PER_MM, 2 * half_h / NM_PER_MM
            rims = dot_rims(name, pitch) if shapes == "tracks" else set()
            for layer in plotted:
                label = "%s as %s, %s plotted" % (name, shapes, layer)
                theirs = os.path.join(plots, "%s_%s-%s.gbr" % (name, shapes,
                                                               PLOT_NAMES.get(layer, layer.replace(".", "_"))))
                if not os.path.exists(theirs):
                    failures.append("%s: KiCad plotted only %s" % (label, sorted(os.listdir(plots))))
                    continue
                mine = os.path.join(folder, "%s_%s_%s.gbr" % (name, shapes, layer))
                size = ["--width", str(TRACK_WIDTH_MIL)] if shapes == "tracks" else ["--pitch", "1mm"]
                convert(converter, ["--shapes", shapes, "--layer", layer, *size, "-o", mine,
                                    write_picture(folder, name)])
                kicad_image = render(theirs, os.path.join(folder, "kicad.png"), width_mm, height_mm)
                our_image = render(mine, os.path.join(folder, "ours.png"), width_mm, height_mm)
                if kicad_image.size != our_image.size:
                    failures.append("%s: KiCad's Gerber drawn %s, ours %s" % (label, kicad_image.size,
                                                                            our_image.size))
                    continue
                difference = ImageChops.difference(kicad_image, our_image)
                width = difference.size[0]
                differing = [(i % width, i // width) for i, value in enumerate(difference.getdata()) if value > 128]
                differing = [pixel for pixel in differing if pixel not in rims]
                if differing:
                    failures.append("%s: KiCad's Gerber and ours differ at %d screen pixels, first %s" % (
                        label, len(differing), differing[:4]))


if __name__ == "__main__":
    sys.exit(properties.main({"drc_tracks": drc_tracks, "drc_outlines": drc_outlines, "drc_mask": drc_mask,
                              "drc_logo": drc_logo, "drc_board_outline": drc_board_outline,
                              "drc_sees_the_edge": drc_sees_the_edge,
                              "fp_upgrade": fp_upgrade, "plotted_gerbers": plotted_gerbers}))
