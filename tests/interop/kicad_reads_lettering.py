#!/usr/bin/python3
# A real reader: KiCad's own pcbnew loads a footprint of 200 Chinese characters (10 lines of 20, 5 mm high, drawn
# at 2 mil a pixel), with every track the converter reports, on the top silkscreen, at the chosen width, and
# about as large as the lettering is.
# Run with Debian's python3, for which the kicad package installs pcbnew.
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kicad  # noqa: E402
import properties  # noqa: E402
from kicad import pcbnew  # noqa: E402

CHARACTERS = "深圳电子电源接地信号输入输出时钟复位串口调试测试版本型号"
NAME = "标签"


def text():
    return "\n".join("".join(CHARACTERS[(line * 7 + i) % len(CHARACTERS)] for i in range(20)) for line in range(10))


def lettering(converter, folder):
    """The footprint of the lettering, loaded, and the number of regions the converter reports."""
    library = os.path.join(folder, "labels.pretty")
    os.mkdir(library)
    result = subprocess.run([converter, "--text", text(), "--height", "5mm", "--pitch", "0.05mm", "--layer",
                             "F.SilkS", "-o", os.path.join(library, NAME + ".kicad_mod")],
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("tessoval-convert failed: " + result.stderr)
    return kicad.load(library, NAME), int(re.search(r": (\d+) regions", result.stdout).group(1))


def polygons(converter, folder, failures):
    """One filled polygon on F.SilkS a region the converter reports, at least one a character."""
    loaded, written = lettering(converter, folder)
    drawn, other = kicad.shapes(loaded)
    found = [item for item in drawn if item.GetShape() == pcbnew.SHAPE_T_POLY]
    if len(found) != written or written < 200 or len(found) != len(drawn) or other:
        failures.append("KiCad read %d polygons of %d items; the converter wrote %d regions" % (
            len(found), len(drawn) + len(other), written))
    off_layer = {item.GetLayerName() for item in found if item.GetLayer() != pcbnew.F_SilkS}
    if off_layer:
        failures.append("polygons off F.SilkS: %s" % sorted(off_layer))
    if not all(item.IsFilled() for item in found):
        failures.append("a polygon is not filled")


def extent(converter, folder, failures):
    """20 characters of 5 mm across, 10 lines down (about 6 mm apart), the centre at the origin."""
    loaded, _ = lettering(converter, folder)
    box = loaded.GetBoundingBox(False)
    across, down = box.GetWidth() / 1e6, box.GetHeight() / 1e6
    if not (95 <= across <= 105 and 50 <= down <= 62):
        failures.append("the lettering is %.2f x %.2f mm, not about 100 x 55 mm" % (across, down))
    centre = box.GetCenter()
    if abs(centre.x) > 100_000 or abs(centre.y) > 100_000:
        failures.append("the lettering's centre is at (%d, %d) nm, not the origin" % (centre.x, centre.y))


def name(converter, folder, failures):
    """The footprint is named by its file, in Chinese."""
    loaded, _ = lettering(converter, folder)
    if str(loaded.GetFPID().GetLibItemName()) != NAME or loaded.GetValue() != NAME:
        failures.append("footprint named %s, value %s" % (loaded.GetFPID().GetLibItemName(), loaded.GetValue()))


if __name__ == "__main__":
    sys.exit(properties.main({"polygons": polygons, "extent": extent, "name": name}))
