#!/usr/bin/python3
# Gerber sets read back by tools that are not ours: gerbv draws each file of the three-layer artwork (copper with
# its mask, silkscreen partly over the copper, the board on Edge.Cuts) exactly as its layer's ink; the job file
# parses as JSON and lists every file with the function and polarity the file itself declares; and every name is
# the one `kicad-cli pcb export gerbers` gives the same layers of a board. Run with Debian's python3.
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artwork  # noqa: E402
import kicad  # noqa: E402
import properties  # noqa: E402
from cad_formats_read_back import MARGIN, dark, edges, gerbv_image  # noqa: E402
from kicad import pcbnew  # noqa: E402
from layers_read_back import BOARD_INK, COPPER_INK, SILK_INK, H, W, by_pictures  # noqa: E402
from outlines_read_back import centres, compare, convert  # noqa: E402

SCALE = 20  # screen pixels a mm (a pixel of the artwork)
# The set of the artwork, the layer and the ink of each file.
SET = [("F.Cu", "F_Cu", COPPER_INK), ("F.Mask", "F_Mask", COPPER_INK), ("F.SilkS", "F_Silkscreen", SILK_INK),
       ("Edge.Cuts", "Edge_Cuts", BOARD_INK)]


def the_set(converter, folder, extra=()):
    """The artwork written as the set logo-*.gbr in `folder`: the files' paths by layer and the job file's."""
    by_pictures(converter, folder, os.path.join(folder, "logo.gbr"), extra)
    return ({layer: os.path.join(folder, "logo-%s.gbr" % part) for layer, part, _ in SET},
            os.path.join(folder, "logo-job.gbrjob"))


def attributes(path):
    text = open(path).read()
    found = dict(re.findall(r"%TF\.(FileFunction|FilePolarity),([^*]*)\*%", text))
    return found.get("FileFunction", ""), found.get("FilePolarity", "")


def layers_drawn(converter, folder, failures):
    """gerbv draws each file as its layer's ink: filled regions at every pixel centre, the board's loops drawn
    on the pixel edges and nothing filled."""
    files, _ = the_set(converter, folder)
    for layer, _, rows in SET:
        image = gerbv_image(files[layer], folder, W, H, SCALE)
        if layer == "Edge.Cuts":
            wrong = [(x, y) for (x, y), on in edges(rows) if dark(image, MARGIN + x * SCALE, MARGIN + y * SCALE) != on]
            filled = [(c, r) for c, r, _ in centres(rows) if 0 <= c < W and 0 <= r < H
                      and dark(image, MARGIN + (c + 0.5) * SCALE, MARGIN + (r + 0.5) * SCALE)]
            if wrong or filled:
                failures.append("%s: edges wrong at %s, filled at %s" % (layer, wrong[:6], filled[:6]))
            continue
        found = {(c, r): dark(image, MARGIN + (c + 0.5) * SCALE, MARGIN + (r + 0.5) * SCALE)
                 for c, r, _ in centres(rows) if 0 <= c < W and 0 <= r < H}
        compare("gerbv " + layer, rows, found, failures)


def job_file(converter, folder, failures):
    """The job file is JSON that names every file of the set, once, with the function and polarity the file
    declares; its date is SOURCE_DATE_EPOCH's, and the board's copper count and size are the set's."""
    os.environ["SOURCE_DATE_EPOCH"] = "1700000000"
    try:
        files, job = the_set(converter, folder)
    finally:
        del os.environ["SOURCE_DATE_EPOCH"]
    with open(job) as source:
        parsed = json.load(source)
    listed = {entry["Path"]: (entry["FileFunction"], entry["FilePolarity"]) for entry in parsed["FilesAttributes"]}
    if len(listed) != len(parsed["FilesAttributes"]):
        failures.append("a file listed twice: %s" % parsed["FilesAttributes"])
    declared = {os.path.basename(path): attributes(path) for path in files.values()}
    if listed != declared:
        failures.append("the job file lists %s, the files declare %s" % (listed, declared))
    if parsed["Header"]["CreationDate"] != "2023-11-14T22:13:20+00:00":
        failures.append("job file dated %s, not SOURCE_DATE_EPOCH's" % parsed["Header"]["CreationDate"])
    specs = parsed["GeneralSpecs"]
    if specs["LayerNumber"] != 1 or (specs["Size"]["X"], specs["Size"]["Y"]) != (W, H):
        failures.append("board of %s copper layers, %s mm" % (specs["LayerNumber"], specs["Size"]))


# Every layer an artwork takes, as pcbnew calls them.
EVERY_LAYER = ["F.Cu", "In1.Cu", "In2.Cu", "In3.Cu", "In4.Cu", "In5.Cu", "In6.Cu", "B.Cu", "F.Mask", "B.Mask",
               "F.SilkS", "B.SilkS", "Edge.Cuts", "Dwgs.User"]


def plotted_by_kicad(folder, layers, copper):
    """kicad-cli's Gerber files of a board named logo with a drawing on each layer (with --no-protel-ext, KiCad's
    own .gbr): the folder they are in."""
    board = pcbnew.BOARD()
    board.SetCopperLayerCount(copper)
    for layer in layers:
        line = pcbnew.PCB_SHAPE(board)
        line.SetShape(pcbnew.SHAPE_T_RECT)
        line.SetStart(pcbnew.VECTOR2I(0, 0))
        line.SetEnd(pcbnew.VECTOR2I(1_000_000, 1_000_000))
        line.SetLayer(getattr(pcbnew, layer.replace(".", "_")))
        line.SetWidth(100_000)
        board.Add(line)
    made = os.path.join(folder, "kicad-%d" % len(layers))
    os.makedirs(made)
    kicad.save(board, os.path.join(made, "logo.kicad_pcb"))
    plotted = os.path.join(made, "plotted")
    kicad.cli("pcb", "export", "gerbers", "--no-protel-ext", "--layers", ",".join(layers),
              "-o", plotted + "/", os.path.join(made, "logo.kicad_pcb"))
    return plotted


def names_as_kicad(converter, folder, failures):
    """Each name is the one kicad-cli gives that layer of a board whose stem is the same, the job file's too: for
    the three-layer artwork, and for an artwork on every layer, whose copper is numbered as KiCad numbers a board
    of eight copper layers."""
    files, job = the_set(converter, folder)
    ours = sorted(os.path.basename(path) for path in list(files.values()) + [job])
    theirs = sorted(os.listdir(plotted_by_kicad(folder, [layer for layer, _, _ in SET], 2)))
    if ours != theirs:
        failures.append("our names %s, kicad-cli's %s" % (ours, theirs))

    every = os.path.join(folder, "every")
    os.makedirs(every)
    artwork.write_pbm(os.path.join(every, "art.pbm"), COPPER_INK)
    arguments = []
    for layer in EVERY_LAYER:
        arguments += ["--art", "%s=%s" % (layer, os.path.join(every, "art.pbm"))]
    convert(converter, arguments + ["--pitch", "1mm", "-o", os.path.join(every, "logo.gbr")])
    plotted = plotted_by_kicad(folder, EVERY_LAYER, 8)
    ours, theirs = sorted(os.listdir(every)), sorted(os.listdir(plotted) + ["art.pbm"])
    if ours != theirs:
        failures.append("every layer: our names %s, kicad-cli's %s" % (ours, theirs))
    for name in set(ours) & set(theirs):
        if name.endswith("_Cu.gbr"):
            mine, kicads = attributes(os.path.join(every, name)), attributes(os.path.join(plotted, name))
            if mine != kicads:
                failures.append("%s: we declare %s, KiCad %s" % (name, mine, kicads))


if __name__ == "__main__":
    sys.exit(properties.main({"layers_drawn": layers_drawn, "job_file": job_file, "names_as_kicad": names_as_kicad}))
