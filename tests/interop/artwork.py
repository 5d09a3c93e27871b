# Pictures for the reader tests, written as plain PBM/PGM files, and the tracks they must give, worked out here
# from the pixels alone: every horizontal run of ink, then every vertical run of three or more.
import re
import subprocess


def lettering():
    """A 70 x 23 picture with strokes of every kind: edges, long bars over a word boundary, dots, a diagonal."""
    width, height = 70, 23
    rows = [[False] * width for _ in range(height)]
    for c in range(width):
        rows[0][c] = c % 9 != 0
    for r in range(height):
        rows[r][0] = True
        rows[r][width - 1] = r % 4 != 0
        rows[r][30] = True
        if r < 2 or 5 < r < 8:
            rows[r][45] = True
        rows[r][(r * 3) % width] = True
    for c in range(10, 66):
        rows[11][c] = True
    for c in range(5, width, 7):
        rows[height - 1][c] = True
    for r in range(14, 20):
        for c in range(50, 60):
            rows[r][c] = (r + c) % 5 != 0
    return rows


def speckle(width, height, seed):
    """Grey levels 0..255 scattered, the same for the same seed: at threshold 0 a few dots of black."""
    state = seed
    rows = []
    for _ in range(height):
        row = []
        for _ in range(width):
            state = (state * 1103515245 + 12345) % 2**31
            row.append(0 if state % 7 < 2 else (state >> 8) % 256)
        rows.append(row)
    return rows


def write_pbm(path, rows):
    with open(path, "w") as out:
        out.write("P1\n%d %d\n" % (len(rows[0]), len(rows)))
        for row in rows:
            out.write(" ".join("1" if ink else "0" for ink in row) + "\n")


def options_of(arguments):
    """The threshold, negative and mirror among converter arguments."""
    threshold = int(arguments[arguments.index("--threshold") + 1]) if "--threshold" in arguments else 0
    return threshold, "--negative" in arguments, "--mirror" in arguments


def write_pgm(path, grey_rows):
    with open(path, "w") as out:
        out.write("P2\n%d %d\n255\n" % (len(grey_rows[0]), len(grey_rows)))
        for row in grey_rows:
            out.write(" ".join(str(v) for v in row) + "\n")


def transformed(rows, threshold=0, negative=False, mirror=False):
    """The ink of a picture of ink flags or grey levels under the options, as the converter applies them."""
    out = [[(pixel is True or (pixel is not False and pixel <= threshold)) != negative for pixel in row]
           for row in rows]
    if mirror:
        out = [row[::-1] for row in out]
    return out


def runs(rows):
    """The tracks as pixel ends ((c1, r1), (c2, r2)), in the order the converter writes them."""
    height, width = len(rows), len(rows[0])
    tracks = []
    for r in range(height):
        c = 0
        while c < width:
            if rows[r][c]:
                start = c
                while c < width and rows[r][c]:
                    c += 1
                tracks.append(((start, r), (c - 1, r)))
            else:
                c += 1
    for c in range(width):
        r = 0
        while r < height:
            if rows[r][c]:
                start = r
                while r < height and rows[r][c]:
                    r += 1
                if r - start >= 3:
                    tracks.append(((c, start), (c, r - 1)))
            else:
                r += 1
    return tracks


def convert(converter, arguments):
    """Runs the converter; returns the number of tracks its summary line reports."""
    result = subprocess.run([converter] + arguments, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise SystemExit("tessoval-convert %s failed: %s" % (" ".join(arguments), result.stderr))
    return int(re.search(r": (\d+) tracks", result.stdout).group(1))
