# KiCad 9 as the reader: pcbnew in Debian's /usr/bin/python3 and kicad-cli. Footprint drawings are PCB_SHAPE
# items; a pad's copper is its effective polygon on a layer. Boards are made here around our footprints with
# pcbnew's own API, so that kicad-cli can check and plot them.
import json
import os
import subprocess

try:
    import pcbnew
except ImportError:
    raise SystemExit("KiCad's pcbnew module is missing (scripts/install-deps test installs kicad 9)")

if not pcbnew.Version().startswith("9."):
    raise SystemExit("the tests read KiCad files with KiCad 9, not %s (scripts/install-deps test installs it)"
                     % pcbnew.Version())

# Where a footprint is placed on the boards made here: well inside an A4 sheet.
BOARD_CENTRE = (150_000_000, 100_000_000)


def load(library, footprint):
    loaded = pcbnew.FootprintLoad(library, footprint)
    if loaded is None:
        raise AssertionError("KiCad did not load the footprint %s from %s" % (footprint, library))
    return loaded


def shapes(footprint):
    """The footprint's drawn items (lines and polygons), and the class names of anything else it draws."""
    drawn, other = [], []
    for item in footprint.GraphicalItems():
        (drawn if isinstance(item, pcbnew.PCB_SHAPE) else other).append(item)
    return drawn, [item.GetClass() for item in other]


def segments(footprint):
    """Every line: (start x, start y, end x, end y, width) in nm, with its layer; and what else is drawn."""
    drawn, other = shapes(footprint)
    lines = []
    for item in drawn:
        if item.GetShape() == pcbnew.SHAPE_T_SEGMENT:
            start, end = item.GetStart(), item.GetEnd()
            lines.append(((start.x, start.y, end.x, end.y, item.GetWidth()), item.GetLayer()))
        else:
            other.append(item.GetShapeStr())
    return lines, other


def areas(footprint, layer):
    """Everything that covers the layer: filled polygons as their shapes, pads as their effective polygons."""
    found = []
    for item in shapes(footprint)[0]:
        if item.GetLayer() == layer:
            if item.GetShape() != pcbnew.SHAPE_T_POLY:
                raise AssertionError("not a polygon: %s" % item.GetShapeStr())
            found.append(item.GetPolyShape())
    for pad in footprint.Pads():
        if pad.IsOnLayer(layer):
            found.append(pad.GetEffectivePolygon(layer, pcbnew.ERROR_INSIDE))
    return found


def board_with(library, footprints, outline_nm=None, aux_origin_nm=None, copper_layers=2):
    """A board holding the footprint (or each of a list of them) at BOARD_CENTRE, as many copper layers as asked,
    an Edge.Cuts rectangle of 0.1 mm given as (left, top, right, bottom) relative to the footprints' origin, and
    the auxiliary origin given likewise."""
    board = pcbnew.BOARD()
    board.SetCopperLayerCount(copper_layers)
    x0, y0 = BOARD_CENTRE
    for footprint in [footprints] if isinstance(footprints, str) else footprints:
        placed = load(library, footprint)
        placed.SetPosition(pcbnew.VECTOR2I(x0, y0))
        board.Add(placed)
    if outline_nm is not None:
        left, top, right, bottom = outline_nm
        rectangle = pcbnew.PCB_SHAPE(board)
        rectangle.SetShape(pcbnew.SHAPE_T_RECT)
        rectangle.SetStart(pcbnew.VECTOR2I(x0 + left, y0 + top))
        rectangle.SetEnd(pcbnew.VECTOR2I(x0 + right, y0 + bottom))
        rectangle.SetLayer(pcbnew.Edge_Cuts)
        rectangle.SetWidth(100_000)
        board.Add(rectangle)
    if aux_origin_nm is not None:
        board.GetDesignSettings().SetAuxOrigin(pcbnew.VECTOR2I(x0 + aux_origin_nm[0], y0 + aux_origin_nm[1]))
    return board


def save(board, path):
    if not pcbnew.SaveBoard(path, board):
        raise AssertionError("KiCad did not save the board %s" % path)


def cli(*arguments):
    """kicad-cli with its output; a failure raises with what it said."""
    result = subprocess.run(["kicad-cli", *arguments], capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError("kicad-cli %s failed (%d): %s%s" % (" ".join(arguments), result.returncode,
                                                                 result.stdout, result.stderr))
    return result.stdout


def drc(board_path):
    """kicad-cli's checker on a board: every violation and unconnected item of every severity, as
    (severity, type, description, layer names of its items), sorted."""
    report = board_path + ".drc.json"
    cli("pcb", "drc", "--format", "json", "--severity-all", "-o", report, board_path)
    with open(report) as source:
        found = json.load(source)
    os.remove(report)
    return sorted((v["severity"], v["type"], v["description"],
                   tuple(sorted(item["description"] for item in v.get("items", []))))
                  for v in found["violations"] + found["unconnected_items"])
