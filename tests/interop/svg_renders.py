#!/usr/bin/python3
# Real readers for the drawings: a real XML parser must find nothing but the layer's Inkscape layer group, with
# one black line per track in it, and librsvg (rsvg-convert) rendering a drawing at one pixel per track width
# must show ink exactly where the picture's ink is, give or take the anti-aliasing at the edges of round dots.
import os
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
import zlib
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artwork  # noqa: E402
import properties  # noqa: E402

SVG = "{http://www.w3.org/2000/svg}"
INKSCAPE = "{http://www.inkscape.org/namespaces/inkscape}"
BLACK = "#000000"
# KiCad's names of the layers drawn here, which name their groups.
LAYER_NAMES = {1: "F.Cu", 6: "B.Cu", 7: "F.SilkS", 12: "Dwgs.User"}


def read_png(path):
    """Rows of (r, g, b) from an 8-bit RGB or RGBA PNG without interlacing, composed over white."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    position, chunks, header = 8, b"", None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks += body
        position += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    assert depth == 8 and colour_type in (2, 6) and interlace == 0, header
    channels = 4 if colour_type == 6 else 3
    raw = zlib.decompress(chunks)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, line = line[0], bytearray(line[1:])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 255
        previous = line
        row = []
        for x in range(width):
            pixel = line[x * channels:(x + 1) * channels]
            alpha = pixel[3] if channels == 4 else 255
            row.append(tuple((v * alpha + 255 * (255 - alpha)) // 255 for v in pixel[:3]))
        rows.append(row)
    return rows


def coverage(pixel, colour):
    """How much of the pixel the stroke covers, 0..1, judged on the channels the stroke darkens."""
    stroke = [int(colour[i:i + 2], 16) for i in (1, 3, 5)]
    shares = [(255 - p) / (255 - s) for p, s in zip(pixel, stroke) if s < 128]
    return min(shares)


def check_document(path, rows, layer, width, written):
    problems = []
    root = ElementTree.parse(path).getroot()
    w, h = len(rows[0]), len(rows)
    if root.tag != SVG + "svg":
        return ["the root is %s" % root.tag]
    # 1 mil is exactly 0.0254 mm; the size is written as a plain decimal.
    expected_size = (Decimal(w * width * 254) / 10000, Decimal(h * width * 254) / 10000)
    size = (root.get("width"), root.get("height"))
    if not all(re.fullmatch(r"\d+(\.\d+)?mm", s or "") for s in size) or \
            tuple(Decimal(s[:-2]) for s in size) != expected_size:
        problems.append("size %s, not %s mm" % (size, expected_size))
    if root.get("viewBox").split() != ["0", "0", str(w * width), str(h * width)]:
        problems.append("viewBox %s" % root.get("viewBox"))
    # No background shape: the layer's group is all there is, and the lines are all it holds.
    name = LAYER_NAMES[layer]
    group = root[0] if len(root) == 1 else None
    if group is None or group.tag != SVG + "g" or \
            (group.get("id"), group.get(INKSCAPE + "label"), group.get(INKSCAPE + "groupmode")) != (name, name, "layer"):
        problems.append("the drawing is not one Inkscape layer named %s: %s" % (name, [c.tag for c in root]))
    elif any(child.tag != SVG + "line" for child in group):
        problems.append("the layer holds more than lines")
    lines = list(root.iter(SVG + "line"))
    if not (len(lines) == written == len(artwork.runs(rows))):
        problems.append("%d lines, %d tracks reported, %d in the picture" % (len(lines), written,
                                                                            len(artwork.runs(rows))))
    expected = [((c1 + 0.5) * width, (r1 + 0.5) * width, (c2 + 0.5) * width, (r2 + 0.5) * width)
                for (c1, r1), (c2, r2) in artwork.runs(rows)]
    found = [tuple(float(line.get(a)) for a in ("x1", "y1", "x2", "y2")) for line in lines]
    if found != expected:
        problems.append("the lines are not the picture's runs at pixel centres")
    # What every line is drawn with, whether it says so itself or its group does.
    parents = {child: parent for parent in root.iter() for child in parent}
    for line in lines[:1] + lines[-1:]:
        def inherited(name, element=line):
            while element is not None:
                if element.get(name) is not None:
                    return element.get(name)
                element = parents.get(element)
            return None
        style = (inherited("stroke"), inherited("stroke-width"), inherited("stroke-linecap"))
        if style != (BLACK, str(width), "round"):
            problems.append("a line is drawn with %s" % (style,))
    return problems


def check_rendering(png, rows):
    problems = []
    rendered = read_png(png)
    if (len(rendered[0]), len(rendered)) != (len(rows[0]), len(rows)):
        return ["rendered %d x %d" % (len(rendered[0]), len(rendered))]
    for r, row in enumerate(rows):
        for c, ink in enumerate(row):
            share = coverage(rendered[r][c], BLACK)
            # A lone dot of one pixel's diameter covers pi/4 of its pixel.
            if (ink and share < 0.7) or (not ink and share > 0.1):
                problems.append("pixel (%d, %d) is %s, %s" % (c, r, rendered[r][c], "ink" if ink else "background"))
    return problems[:5]


PICTURES = {"lettering.pbm": artwork.lettering(), "speckle.pgm": artwork.speckle(131, 17, 11)}
CASES = [("lettering.pbm", 1, 1, []), ("lettering.pbm", 7, 10, []), ("speckle.pgm", 6, 3, []),
         ("speckle.pgm", 12, 99, ["--negative"]), ("lettering.pbm", 1, 4, ["--mirror"]),
         ("speckle.pgm", 7, 2, ["--negative", "--mirror"]), ("speckle.pgm", 6, 5, ["--threshold", "128"]),
         ("speckle.pgm", 1, 3, ["--threshold", "60", "--mirror"])]


def drawings(converter, folder):
    """Each case drawn: (label, drawing, the ink's rows, layer, width, tracks reported)."""
    for name, rows in PICTURES.items():
        (artwork.write_pbm if name.endswith(".pbm") else artwork.write_pgm)(os.path.join(folder, name), rows)
    for index, (picture, layer, width, options) in enumerate(CASES):
        drawing = os.path.join(folder, "%s_%d.svg" % (picture.split(".")[0], index))
        written = artwork.convert(converter, ["--shapes", "tracks", "--layer", str(layer), "--width", str(width),
                                              *options, "-o", drawing, os.path.join(folder, picture)])
        rows = artwork.transformed(PICTURES[picture], *artwork.options_of(options))
        label = "%s on layer %d at %d mil %s" % (picture, layer, width, " ".join(options))
        yield label, drawing, rows, layer, width, written


def document(converter, folder, failures):
    """An XML parser finds the layer's group alone, one black round line a track, at the pixel centres."""
    for label, drawing, rows, layer, width, written in drawings(converter, folder):
        problems = check_document(drawing, rows, layer, width, written)
        if problems:
            failures.append("%s: %s" % (label, "; ".join(problems)))


def rendering(converter, folder, failures):
    """librsvg at one pixel a track width shows ink exactly where the picture's is."""
    if shutil.which("rsvg-convert") is None:
        raise SystemExit("rsvg-convert is missing (scripts/install-deps test installs librsvg2-bin)")
    for label, drawing, rows, _, _, _ in drawings(converter, folder):
        png = drawing + ".png"
        subprocess.run(["rsvg-convert", "-w", str(len(rows[0])), "-h", str(len(rows)), "-o", png, drawing],
                       check=True, timeout=120)
        problems = check_rendering(png, rows)
        if problems:
            failures.append("%s: %s" % (label, "; ".join(problems)))


if __name__ == "__main__":
    sys.exit(properties.main({"document": document, "rendering": rendering}))
