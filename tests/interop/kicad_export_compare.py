#!/usr/bin/python3
# Our Gerber set against KiCad's own Gerber export of our board: the three-layer artwork (copper with its mask,
# silkscreen partly over the copper, the board on Edge.Cuts) written as a KiCad board, plotted by
# `kicad-cli pcb export gerbers` from the drill-file origin (where the board puts the art's top-left corner), and
# written as our own Gerber set; gerbv draws each file of both at 20 screen pixels a mm, and each layer's two
# drawings agree to within TOLERANCE screen pixels: every dark pixel of one lies that near a dark pixel of the
# other. The two draw the same edges through different apertures and region codes, so a raster comparison allows
# an edge to move by a pixel of the drawing (0.05 mm, a twentieth of an art pixel); today they agree pixel for
# pixel. Run with Debian's python3.
import os
import sys

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kicad  # noqa: E402
import properties  # noqa: E402
from cad_formats_read_back import gerbv_image  # noqa: E402
from gerber_sets import SET, the_set  # noqa: E402
from layers_read_back import H, W, by_pictures  # noqa: E402

SCALE = 20  # screen pixels a mm (a pixel of the artwork)
TOLERANCE = 1  # screen pixels: 0.05 mm


def dark_pixels(path, folder):
    image = numpy.asarray(gerbv_image(path, folder, W, H, SCALE), dtype=numpy.int32)
    return (image[:, :, 3] > 128) & (image[:, :, :3].sum(axis=2) < 3 * 128)


def grown(dark, by):
    """The dark pixels and every pixel within `by` of one (a square)."""
    out = dark.copy()
    height, width = dark.shape
    for dy in range(-by, by + 1):
        for dx in range(-by, by + 1):
            moved = numpy.zeros_like(dark)
            moved[max(dy, 0):height + min(dy, 0), max(dx, 0):width + min(dx, 0)] = \
                dark[max(-dy, 0):height + min(-dy, 0), max(-dx, 0):width + min(-dx, 0)]
            out |= moved
    return out


def kicad_plot(converter, folder):
    """kicad-cli's Gerber files of our own KiCad board of the artwork, by layer."""
    board = os.path.join(folder, "board", "logo.kicad_pcb")
    os.makedirs(os.path.dirname(board))
    by_pictures(converter, folder, board, ("--format", "kicad-board"))
    plotted = os.path.join(folder, "plotted")
    kicad.cli("pcb", "export", "gerbers", "--no-protel-ext", "--use-drill-file-origin",
              "--layers", ",".join(layer for layer, _, _ in SET), "-o", plotted + "/", board)
    return {layer: os.path.join(plotted, "logo-%s.gbr" % part) for layer, part, _ in SET}


def layers_agree(converter, folder, failures):
    """Each file of our set, drawn by gerbv, is KiCad's export of our board drawn by gerbv, within TOLERANCE."""
    ours, _ = the_set(converter, folder)
    theirs = kicad_plot(converter, folder)
    for layer, _, rows in SET:
        mine, kicads = dark_pixels(ours[layer], folder), dark_pixels(theirs[layer], folder)
        if not mine.any() or not kicads.any():
            failures.append("%s: nothing drawn (ours %d pixels, KiCad's %d)" % (layer, mine.sum(), kicads.sum()))
            continue
        only_ours = mine & ~grown(kicads, TOLERANCE)
        only_kicads = kicads & ~grown(mine, TOLERANCE)
        if only_ours.any() or only_kicads.any():
            where = lambda found: [(int(x), int(y)) for y, x in zip(*numpy.nonzero(found))][:6]  # noqa: E731
            failures.append("%s: %d pixels ours alone (at %s), %d KiCad's alone (at %s)" %
                            (layer, only_ours.sum(), where(only_ours), only_kicads.sum(), where(only_kicads)))


if __name__ == "__main__":
    sys.exit(properties.main({"layers_agree": layers_agree}))
