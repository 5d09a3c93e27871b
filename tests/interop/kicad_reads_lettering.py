#!/usr/bin/python3
# A real reader: KiCad's own pcbnew loads a footprint of 200 Chinese characters (10 lines of 20, 5 mm high, drawn
# at 2 mil a pixel), with every track the converter reports, on the top silkscreen, at the chosen width, and
# about as large as the lettering is.
# Run with Debian's python3, for which the kicad package installs pcbnew.
import os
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
        written = artwork.convert(converter, ["--text", text(), "--height", "5mm", "--width", "2", "--layer", "7",
                                              "-o", os.path.join(library, "标签.kicad_mod")])
        loaded = pcbnew.FootprintLoad(library, "标签")
        if loaded is None:
            sys.exit("KiCad did not load the footprint of 200 characters")
        lines = [item for item in loaded.GraphicalItems()
                 if item.GetClass() == "MGRAPHIC" and item.GetShape() == pcbnew.SHAPE_T_SEGMENT]
        if len(lines) != written or written < 10000:
            failures.append("KiCad read %d lines; the converter wrote %d" % (len(lines), written))
        off_layer = {item.GetLayerName() for item in lines if item.GetLayer() != pcbnew.F_SilkS}
        if off_layer:
            failures.append("lines off F.SilkS: %s" % sorted(off_layer))
        widths = {item.GetWidth() for item in lines}
        if widths != {2 * NM_PER_MIL}:
            failures.append("line widths %s, not 2 mil" % sorted(widths))
        # 20 characters of 5 mm across, 10 lines down (about 6 mm apart), the centre at the origin.
        xs = [x for item in lines for x in (item.GetStart().x, item.GetEnd().x)]
        ys = [y for item in lines for y in (item.GetStart().y, item.GetEnd().y)]
        across, down = (max(xs) - min(xs)) / 1e6, (max(ys) - min(ys)) / 1e6
        if not (95 <= across <= 105 and 50 <= down <= 62):
            failures.append("the lettering is %.2f x %.2f mm, not about 100 x 55 mm" % (across, down))
        if abs(max(xs) + min(xs)) > 2 * 2 * NM_PER_MIL or abs(max(ys) + min(ys)) > 2 * 2 * NM_PER_MIL:
            failures.append("the lettering's centre is not at the origin")
        if loaded.GetFPID().GetLibItemName() != "标签":
            failures.append("footprint named %s" % loaded.GetFPID().GetLibItemName())
    print("KiCad read %d lines of 200 characters" % written)
    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
