#!/usr/bin/python3
# A real reader: KiCad's own pcbnew loads a footprint of 200 Chinese characters (10 lines of 20, 5 mm high, drawn
# at 2 mil a pixel), with every track the converter reports, on the top silkscreen, at the chosen width, and
# about as large as the lettering is.
# Run with Debian's python3, for which the kicad package installs pcbnew.
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artwork  # noqa: E402

try:
    import pcbnew
except ImportError:
    sys.exit("KiCad's pcbnew module is missing (scripts/install-deps test installs kicad)")

NM_PER_MIL = 25400
CHARACTERS = "深圳电子电源接地信号输入输出时钟复位串口调试测试版本型号"


def text():
    return "\n".join("".join(CHARACTERS[(line * 7 + i) % len(CHARACTERS)] for i in range(20)) for line in range(10))


def main():
    converter = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="tessoval-kicad-text-") as folder:
        library = os.path.join(folder, "labels.pretty")
        os.mkdir(library)
        result = subprocess.run([converter, "--text", text(), "--height", "5mm", "--pitch", "0.05mm", "--layer",
                                 "F.SilkS", "-o", os.path.join(library, "标签.kicad_mod")],
                                capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            sys.exit("tessoval-convert failed: " + result.stderr)
        written = int(re.search(r": (\d+) regions", result.stdout).group(1))
        loaded = pcbnew.FootprintLoad(library, "标签")
        if loaded is None:
            sys.exit("KiCad did not load the footprint of 200 characters")
        polygons = [item for item in loaded.GraphicalItems() if item.GetShape() == pcbnew.SHAPE_T_POLY]
        if len(polygons) != written or written < 200:
            failures.append("KiCad read %d polygons; the converter wrote %d regions" % (len(polygons), written))
        off_layer = {item.GetLayerName() for item in polygons if item.GetLayer() != pcbnew.F_SilkS}
        if off_layer:
            failures.append("polygons off F.SilkS: %s" % sorted(off_layer))
        if not all(item.IsFilled() for item in polygons):
            failures.append("a polygon is not filled")
        # 20 characters of 5 mm across, 10 lines down (about 6 mm apart), the centre at the origin.
        box = loaded.GetBoundingBox(False, False)
        across, down = box.GetWidth() / 1e6, box.GetHeight() / 1e6
        if not (95 <= across <= 105 and 50 <= down <= 62):
            failures.append("the lettering is %.2f x %.2f mm, not about 100 x 55 mm" % (across, down))
        centre = box.GetCenter()
        if abs(centre.x) > 100_000 or abs(centre.y) > 100_000:
            failures.append("the lettering's centre is not at the origin")
        if loaded.GetFPID().GetLibItemName() != "标签":
            failures.append("footprint named %s" % loaded.GetFPID().GetLibItemName())
    print("KiCad read %d polygons of 200 characters" % written)
    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
