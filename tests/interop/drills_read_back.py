#!/usr/bin/python3
# Holes drawn in an artwork's Drills layer, read back by readers that are not ours: KiCad 9 loads each round mark
# as a non-plated round hole at the mark's centre with the diameter of its area, and its checker finds the board's
# outline whole and every hole on the board; gerbv draws a Gerber set's drill file, named as kicad-cli names it,
# with each hole where KiCad has it; ezdxf finds the holes as circles on DRILLS; a mark that is not round is refused
# with its place, and nothing is written; a board drawn as a line is warned about. Run with Debian's python3.
import json
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artwork  # noqa: E402
import kicad  # noqa: E402
import properties  # noqa: E402
from cad_formats_read_back import MARGIN, dark, gerbv_image  # noqa: E402
from kicad import pcbnew  # noqa: E402

W, H = 120, 80
PITCH_MM = 0.1
SCALE = 100  # screen pixels a mm in gerbv's drawings
# Marks: (centre x, centre y, radius) in pixels; centres on pixel corners and on pixel centres.
MARKS = [(20, 20, 6), (60.5, 40.5, 9.5), (100, 60, 4)]


def disc(x, y, mark):
    cx, cy, r = mark
    return (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r


def rows(test):
    return [[test(x, y) for x in range(W)] for y in range(H)]


BOARD = rows(lambda x, y: 4 <= x < W - 4 and 4 <= y < H - 4)
COPPER = rows(lambda x, y: 10 <= x < W - 10 and 10 <= y < H - 10)
SILK = rows(lambda x, y: 20 <= x < 100 and 50 <= y < 54)
DRILLS = rows(lambda x, y: any(disc(x, y, m) for m in MARKS))


def expected():
    """Each mark's centre of area (mm, from the picture's top-left corner) and its diameter by its area (mm)."""
    found = []
    for mark in MARKS:
        pixels = [(x + 0.5, y + 0.5) for y in range(H) for x in range(W) if disc(x, y, mark)]
        area = len(pixels)
        cx = sum(p[0] for p in pixels) / area * PITCH_MM
        cy = sum(p[1] for p in pixels) / area * PITCH_MM
        found.append((cx, cy, 2 * math.sqrt(area / math.pi) * PITCH_MM))
    return found


def convert(converter, folder, output, drills=DRILLS, extra=(), board_ink=BOARD):
    arguments = []
    for layer, ink in (("F.Cu", COPPER), ("F.SilkS", SILK), ("Edge.Cuts", board_ink), ("Drills", drills)):
        path = os.path.join(folder, layer.replace(".", "_") + ".pbm")
        artwork.write_pbm(path, ink)
        arguments += ["--art", "%s=%s" % (layer, path)]
    return subprocess.run([converter, "--quiet", *arguments, "--pitch", "%gmm" % PITCH_MM, *extra, "-o", output],
                          capture_output=True, text=True, timeout=60)


def board(converter, folder, failures):
    path = os.path.join(folder, "holes.kicad_pcb")
    result = convert(converter, folder, path)
    if result.returncode != 0:
        failures.append("the board was not written: %s" % result.stderr)
        return None
    return path


def holes_in_kicad(path, failures):
    """pcbnew's non-plated holes of a board: (x, y, diameter) in mm from the picture's top-left corner."""
    loaded = pcbnew.LoadBoard(path)
    footprint = list(loaded.GetFootprints())[0]
    # The footprint's origin is the picture's centre.
    origin = footprint.GetPosition()
    holes = []
    for pad in footprint.Pads():
        if pad.GetAttribute() != pcbnew.PAD_ATTRIB_NPTH:
            continue
        if pad.GetShape(pcbnew.F_Cu) != pcbnew.PAD_SHAPE_CIRCLE:
            failures.append("a hole is not round in KiCad")
        drill = pad.GetDrillSize()
        if drill.x != drill.y:
            failures.append("a hole's drill is %d x %d nm" % (drill.x, drill.y))
        at = pad.GetPosition()
        holes.append(((at.x - origin.x) / 1e6 + W * PITCH_MM / 2, (at.y - origin.y) / 1e6 + H * PITCH_MM / 2,
                      drill.x / 1e6))
    return holes


def kicad_loads_the_holes(converter, folder, failures):
    path = board(converter, folder, failures)
    if path is None:
        return
    holes = holes_in_kicad(path, failures)
    if len(holes) != len(MARKS):
        failures.append("KiCad finds %d holes for %d marks" % (len(holes), len(MARKS)))
        return
    for (x, y, d), (ex, ey, ed) in zip(sorted(holes), sorted(expected())):
        if math.hypot(x - ex, y - ey) > PITCH_MM / 2 + 1e-9:
            failures.append("a hole at %.3f, %.3f mm for a mark centred at %.3f, %.3f mm" % (x, y, ex, ey))
        if abs(d - ed) > 0.05 + 1e-9:
            failures.append("a hole of %.3f mm for a mark of %.3f mm" % (d, ed))
        if abs(round(d / 0.05) * 0.05 - d) > 1e-9:
            failures.append("a hole of %.4f mm is not rounded to 0.05 mm" % d)


def gerber_set(converter, folder, failures, extra=()):
    """The artwork as the Gerber set holes-*.gbr in a folder of its own: that folder, or nothing."""
    made = os.path.join(folder, "set")
    os.makedirs(made, exist_ok=True)
    result = convert(converter, folder, os.path.join(made, "holes.gbr"), extra=extra)
    if result.returncode != 0:
        failures.append("the Gerber set was not written: %s" % result.stderr)
        return None
    return made


def gerbv_draws_the_drill_file(converter, folder, failures):
    """The set's drill file is where kicad-cli puts a board's non-plated holes, by the name it gives them; gerbv
    draws each hole where KiCad has it on the board, of its diameter, and nothing else, and each is a hole in the
    copper's file; the job file lists the Gerber files alone; and the file is the same bytes on every run."""
    path = board(converter, folder, failures)
    made = gerber_set(converter, folder, failures)
    if path is None or made is None:
        return
    plotted = os.path.join(folder, "plotted")
    kicad.cli("pcb", "export", "drill", "--excellon-separate-th", "--excellon-units", "mm", "-o", plotted + "/", path)
    theirs = [name for name in os.listdir(plotted) if "NPTH" in name]
    drills = sorted(name for name in os.listdir(made) if not name.endswith(".gbr") and not name.endswith(".gbrjob"))
    if drills != theirs:
        failures.append("our drill files %s, kicad-cli's non-plated %s" % (drills, theirs))
        return
    drill_file = os.path.join(made, drills[0])
    job = json.load(open(os.path.join(made, "holes-job.gbrjob")))
    listed = sorted(entry["Path"] for entry in job["FilesAttributes"])
    gerbers = sorted(name for name in os.listdir(made) if name.endswith(".gbr"))
    if listed != gerbers:
        failures.append("the job file lists %s for the Gerber files %s" % (listed, gerbers))
    text = open(drill_file).read()
    if "; #@! TF.FileFunction,NonPlated,1,2,NPTH\n" not in text or "\nMETRIC\n" not in text:
        failures.append("the drill file's header: %r" % text[:300])

    holes = holes_in_kicad(path, failures)
    image = gerbv_image(drill_file, folder, W * PITCH_MM, H * PITCH_MM, SCALE)

    def drawn(x, y):
        return dark(image, MARGIN + x * SCALE, MARGIN + y * SCALE)

    for x, y, d in holes:
        for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)):
            if not drawn(x + 0.4 * d * dx, y + 0.4 * d * dy):
                failures.append("gerbv draws no hole at %.3f, %.3f mm (%.3f mm from KiCad's hole at %.3f, %.3f)"
                                % (x + 0.4 * d * dx, y + 0.4 * d * dy, 0.4 * d, x, y))
            if (dx, dy) != (0, 0) and drawn(x + 0.6 * d * dx, y + 0.6 * d * dy):
                failures.append("gerbv's hole at %.3f, %.3f mm is wider than KiCad's %.3f mm" % (x, y, d))
    # Nothing drawn away from the holes: every pixel centre of the picture further than the largest hole's
    # diameter from each of them is blank.
    stray = [(c, r) for r in range(H) for c in range(W)
             if all(math.hypot((c + 0.5) * PITCH_MM - x, (r + 0.5) * PITCH_MM - y) > d for x, y, d in holes)
             and drawn((c + 0.5) * PITCH_MM, (r + 0.5) * PITCH_MM)]
    if stray:
        failures.append("gerbv draws the drill file at %s" % stray[:6])

    # Over the copper: each hole is a hole in the copper's file too, copper all round it.
    copper = gerbv_image(os.path.join(made, "holes-F_Cu.gbr"), folder, W * PITCH_MM, H * PITCH_MM, SCALE)
    for x, y, d in holes:
        cut = dark(copper, MARGIN + x * SCALE, MARGIN + y * SCALE)
        around = all(dark(copper, MARGIN + (x + 0.75 * d * dx) * SCALE, MARGIN + (y + 0.75 * d * dy) * SCALE)
                     for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        if COPPER[int(y / PITCH_MM)][int(x / PITCH_MM)] and (cut or not around):
            failures.append("the copper file at the hole %.3f, %.3f mm: copper in it %s, all round it %s"
                            % (x, y, cut, around))

    again = gerber_set(converter, folder, failures, extra=["--force"])
    if again is not None and open(drill_file).read() != text:
        failures.append("the drill file differs from one run to the next")


def drc_finds_the_outline_and_holes_sound(converter, folder, failures):
    """kicad-cli's checker finds the board outline whole and every hole on the board, with the outline exact and
    fitted with curves (the board's corners are rounded, so the curves are what is checked)."""
    def rounded_board(x, y):
        # Within 8 pixels of the rectangle 12 pixels in from the picture's edges.
        cx, cy = min(max(x + 0.5, 12), W - 12), min(max(y + 0.5, 12), H - 12)
        return (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= 64

    rounded = rows(rounded_board)
    for name, extra in (("exact", []), ("curves", ["--outline", "curves"]), ("shapes", ["--shapes", "curves"])):
        path = os.path.join(folder, "holes-%s.kicad_pcb" % name)
        result = convert(converter, folder, path, board_ink=rounded if name != "exact" else BOARD, extra=extra)
        if result.returncode != 0:
            failures.append("the board (%s) was not written: %s" % (name, result.stderr))
            continue
        for severity, kind, description, _ in kicad.drc(path):
            text = (kind + " " + description).lower()
            if "outline" in text or "outside" in text or "malformed" in text or "edge" in text:
                failures.append("kicad-cli drc (%s): %s %s: %s" % (name, severity, kind, description))


def ezdxf_finds_the_circles(converter, folder, failures):
    import ezdxf
    for form in ([], ["--dxf", "r2000"]):
        path = os.path.join(folder, "holes%s.dxf" % len(form))
        result = convert(converter, folder, path, extra=form)
        if result.returncode != 0:
            failures.append("the drawing was not written (%s): %s" % (form, result.stderr))
            continue
        circles = [(e.dxf.center.x, H * PITCH_MM - e.dxf.center.y, 2 * e.dxf.radius)
                   for e in ezdxf.readfile(path).modelspace().query("CIRCLE") if e.dxf.layer == "DRILLS"]
        if len(circles) != len(MARKS):
            failures.append("ezdxf finds %d circles on DRILLS for %d marks (%s)" % (len(circles), len(MARKS), form))
            continue
        for (x, y, d), (ex, ey, ed) in zip(sorted(circles), sorted(expected())):
            if math.hypot(x - ex, y - ey) > PITCH_MM / 2 or abs(d - ed) > 0.05 + 1e-9:
                failures.append("ezdxf: a circle %.3f, %.3f mm of %.3f mm for a mark %.3f, %.3f of %.3f (%s)"
                                % (x, y, d, ex, ey, ed, form))


def marks_not_round_are_refused(converter, folder, failures):
    shapes = {
        "ellipse": lambda x, y: ((x + 0.5 - 60) / 14) ** 2 + ((y + 0.5 - 40) / 7) ** 2 <= 1,
        "square": lambda x, y: 50 <= x < 70 and 30 <= y < 50,
        "ring": lambda x, y: 49 <= (x + 0.5 - 60) ** 2 + (y + 0.5 - 40) ** 2 <= 144,
    }
    for name, shape in shapes.items():
        for suffix in (".kicad_pcb", ".svg", ".dxf"):
            path = os.path.join(folder, name + suffix)
            result = convert(converter, folder, path, drills=rows(shape))
            if result.returncode != 1 or "The drill at 6.00, 4.00 mm is not round" not in result.stderr:
                failures.append("a %s mark (%s): exit %d, %r" % (name, suffix, result.returncode, result.stderr))
            if os.path.exists(path):
                failures.append("a %s mark (%s) was written" % (name, suffix))


def a_board_drawn_as_a_line_is_warned(converter, folder, failures):
    warning = "warning: Edge.Cuts is drawn as a line: fill the board"
    line = rows(lambda x, y: BOARD[y][x] and not (6 <= x < W - 6 and 6 <= y < H - 6))
    for name, board_ink, warned in (("line", line, True), ("filled", BOARD, False)):
        path = os.path.join(folder, "board.pbm")
        artwork.write_pbm(path, board_ink)
        output = os.path.join(folder, name + ".svg")
        result = subprocess.run([converter, "--art", "Edge.Cuts=" + path, "--pitch", "0.1mm", "-o", output],
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0 or (warning in result.stderr) != warned:
            failures.append("a board drawn %s: exit %d, %r" % (name, result.returncode, result.stderr))


if __name__ == "__main__":
    sys.exit(properties.main({
        "kicad_loads_the_holes": kicad_loads_the_holes,
        "drc_finds_the_outline_and_holes_sound": drc_finds_the_outline_and_holes_sound,
        "gerbv_draws_the_drill_file": gerbv_draws_the_drill_file,
        "ezdxf_finds_the_circles": ezdxf_finds_the_circles,
        "marks_not_round_are_refused": marks_not_round_are_refused,
        "a_board_drawn_as_a_line_is_warned": a_board_drawn_as_a_line_is_warned,
    }))
