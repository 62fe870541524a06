#!/usr/bin/env python3
"""Writes the program's seventeen themes from one template: for each theme a Qt style sheet
qss/<name>.css (template.qss beside this script with the theme's nine colours and its image
folder filled in) and the folder qss/<name>/ with the eighteen indicator and arrow images the
sheet points to, drawn in the theme's colours; and themes.qrc, which lists them all under the
resource prefix "/" so that they read as ":/qss/<name>.css" and ":/qss/<name>/<image>.png".

The build runs it at configure time:  make_themes.py OUTPUT_FOLDER
Only the standard library is used: the images are rasterised here with 4 x 4 supersampling and
written as RGBA PNG files."""
import struct
import sys
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent

ROLES = ("panel", "text", "border", "normal_start", "normal_end",
         "accent", "dark_start", "dark_end", "accent_text")

# name: panel, text, border, normal start, normal end, accent, dark start, dark end, accent text.
# The panel colour is also the palette colour the program reads from the sheet's first line.
THEMES = {
    "black":      ("#464646", "#f0f0f0", "#353535", "#4d4d4d", "#383838", "#00bb9e", "#636363", "#575757", "#ffffff"),
    "blackblue":  ("#1b3149", "#4894c6", "#0f1f2f", "#243d5b", "#243d5b", "#00bb9e", "#265687", "#265687", "#ffffff"),
    "blackvideo": ("#44494f", "#faf6f7", "#32363f", "#40444d", "#343841", "#00ffff", "#5da2cb", "#478cb6", "#ffffff"),
    "blue":       ("#cfddee", "#324c6c", "#7f9ab8", "#c0d3eb", "#bccfe7", "#00bb9e", "#d2e3f5", "#caddf3", "#ffffff"),
    "darkblack":  ("#1f2026", "#d7e2e9", "#111214", "#242629", "#141518", "#00bb9e", "#007dc4", "#0074bf", "#ffffff"),
    "darkblue":   ("#0e1a32", "#7aafe3", "#132743", "#133050", "#133050", "#00bb9e", "#033967", "#033967", "#ffffff"),
    "darkgray":   ("#ebecf0", "#5d5c6c", "#a9acb5", "#d8d9de", "#c8c8d0", "#00bb9e", "#eff0f4", "#dde0e7", "#ffffff"),
    "flatblack":  ("#2e2f30", "#bec0c2", "#67696b", "#404244", "#404244", "#00bb9e", "#262829", "#262829", "#ffffff"),
    "flatblue":   ("#eaf7ff", "#386487", "#c0dcf2", "#def0fe", "#def0fe", "#00bb9e", "#c0def5", "#c0def5", "#eaf7ff"),
    "flatwhite":  ("#ffffff", "#57595b", "#b6b6b6", "#e4e4e4", "#e4e4e4", "#00bb9e", "#f6f6f6", "#f6f6f6", "#ffffff"),
    "gray":       ("#f0f0f0", "#000000", "#a9a9a9", "#e4e4e4", "#a2a2a2", "#00bb9e", "#dbdbdb", "#c1c1c1", "#ffffff"),
    "lightblack": ("#616f76", "#e7ecf0", "#738393", "#667481", "#566373", "#00bb9e", "#778899", "#708090", "#ffffff"),
    "lightblue":  ("#eaf7ff", "#386487", "#c0dcf2", "#def0fe", "#c0def6", "#00bb9e", "#f2f9ff", "#daefff", "#ffffff"),
    "lightgray":  ("#f0f0f0", "#6f6f6f", "#d4d0c8", "#eeeeee", "#e5e5e5", "#00bb9e", "#fcfcfc", "#f7f7f7", "#ffffff"),
    "psblack":    ("#444444", "#dcdcdc", "#242424", "#484848", "#383838", "#00bb9e", "#646464", "#525252", "#ffffff"),
    "purple":     ("#23253e", "#9290c6", "#1a1e30", "#2d2e4d", "#2d2e4d", "#75548b", "#413e6a", "#413e6a", "#ffffff"),
    "silvery":    ("#f5f5f5", "#000000", "#b2b6b9", "#e1e4e6", "#ccd3d9", "#00bb9e", "#f2f3f4", "#e7e9eb", "#ffffff"),
}

SUPERSAMPLING = 4


# ---- shapes: each is a function (x, y) -> inside? in pixel coordinates of the image ----

def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner < (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def frame(x0, y0, x1, y1, r, width):
    outer = rounded_rect(x0, y0, x1, y1, r)
    inner = rounded_rect(x0 + width, y0 + width, x1 - width, y1 - width, max(r - width, 0.0))
    return lambda x, y: outer(x, y) and not inner(x, y)


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def polyline(points, width):
    half2 = (width / 2.0) ** 2

    def near(x, y):
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            if (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= half2:
                return True
        return False
    return near


def coverage(shape, size):
    """Fraction of each pixel inside the shape, row by row."""
    w, h = size
    n = SUPERSAMPLING
    offsets = [(k + 0.5) / n for k in range(n)]
    return [[sum(shape(px + ox, py + oy) for oy in offsets for ox in offsets) / (n * n)
             for px in range(w)] for py in range(h)]


# ---- the eighteen images: layers of (shape, colour role, opacity) on a transparent image ----

BOX = (15, 15)
ARROW = (10, 10)
CHEVRON = (16, 16)


def arrow(direction):
    # A solid triangle pointing in the given direction, centred in a 10 x 10 image.
    tips = {
        "top": [(1.5, 7.0), (8.5, 7.0), (5.0, 3.0)],
        "bottom": [(1.5, 3.0), (8.5, 3.0), (5.0, 7.0)],
        "left": [(7.0, 1.5), (7.0, 8.5), (3.0, 5.0)],
        "right": [(3.0, 1.5), (3.0, 8.5), (7.0, 5.0)],
    }
    return [(polygon(tips[direction]), "text", 1.0)]


def chevron(pointing_right):
    points = [(6.0, 3.5), (10.5, 8.0), (6.0, 12.5)] if pointing_right else [(10.0, 3.5), (5.5, 8.0), (10.0, 12.5)]
    return [(polyline(points, 2.2), "text", 1.0)]


def checkbox(mark):
    layers = [
        (rounded_rect(0.5, 0.5, 14.5, 14.5, 2.5), "normal_start", 1.0),
        # The text colour, faded, outlines the box: the border colour of a dark theme is darker
        # than its panel and would leave an empty box unseen.
        (frame(0.5, 0.5, 14.5, 14.5, 2.5, 1.0), "text", 0.6),
    ]
    if mark == "checked":
        layers = [
            (rounded_rect(0.5, 0.5, 14.5, 14.5, 2.5), "accent", 1.0),
            (polyline([(3.6, 7.6), (6.3, 10.3), (11.4, 4.6)], 2.0), "accent_text", 1.0),
        ]
    elif mark == "parcial":
        layers.append((rounded_rect(4.0, 4.0, 11.0, 11.0, 1.0), "accent", 1.0))
    return layers


def radiobutton(checked):
    layers = [
        (disc(7.5, 7.5, 7.0), "normal_start", 1.0),
        (ring(7.5, 7.5, 7.0, 6.0), "accent" if checked else "text", 1.0 if checked else 0.6),
    ]
    if checked:
        layers.append((disc(7.5, 7.5, 3.5), "accent", 1.0))
    return layers


def disabled(layers):
    # Disabled indicators are the enabled drawing, faded.
    return [(shape, role, opacity * 0.45) for shape, role, opacity in layers]


IMAGES = {
    "add_bottom": (ARROW, arrow("bottom")),
    "add_left": (ARROW, arrow("left")),
    "add_right": (ARROW, arrow("right")),
    "add_top": (ARROW, arrow("top")),
    "branch_close": (ARROW, arrow("right")),
    "branch_open": (ARROW, arrow("bottom")),
    "calendar_nextmonth": (CHEVRON, chevron(True)),
    "calendar_prevmonth": (CHEVRON, chevron(False)),
    "checkbox_checked": (BOX, checkbox("checked")),
    "checkbox_checked_disable": (BOX, disabled(checkbox("checked"))),
    "checkbox_parcial": (BOX, checkbox("parcial")),
    "checkbox_parcial_disable": (BOX, disabled(checkbox("parcial"))),
    "checkbox_unchecked": (BOX, checkbox("unchecked")),
    "checkbox_unchecked_disable": (BOX, disabled(checkbox("unchecked"))),
    "radiobutton_checked": (BOX, radiobutton(True)),
    "radiobutton_checked_disable": (BOX, disabled(radiobutton(True))),
    "radiobutton_unchecked": (BOX, radiobutton(False)),
    "radiobutton_unchecked_disable": (BOX, disabled(radiobutton(False))),
}


def rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def composite(masks, colours, size):
    """Source-over of every layer, in straight (not premultiplied) RGBA bytes."""
    w, h = size
    rows = []
    for y in range(h):
        row = bytearray([0])  # PNG filter type "none"
        for x in range(w):
            r = g = b = a = 0.0  # premultiplied while compositing
            for mask, role, opacity in masks:
                alpha = mask[y][x] * opacity
                if alpha <= 0.0:
                    continue
                cr, cg, cb = colours[role]
                r = cr * alpha + r * (1.0 - alpha)
                g = cg * alpha + g * (1.0 - alpha)
                b = cb * alpha + b * (1.0 - alpha)
                a = alpha + a * (1.0 - alpha)
            if a > 0.0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    w, h = size
    header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rgba, 9)) + chunk(b"IEND", b"")


def write_if_changed(path, data):
    # Unchanged files keep their time stamps, so a re-run does not rebuild the resources.
    if path.exists() and path.read_bytes() == data:
        return
    path.write_bytes(data)


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: make_themes.py OUTPUT_FOLDER")
    out = Path(argv[1])
    qss = out / "qss"
    qss.mkdir(parents=True, exist_ok=True)
    template = (HERE / "template.qss").read_text(encoding="ascii")

    # Shapes depend only on the image, colours only on the theme: rasterise each layer once.
    masks = {name: (size, [(coverage(shape, size), role, opacity) for shape, role, opacity in layers])
             for name, (size, layers) in IMAGES.items()}

    files = []
    for theme, values in THEMES.items():
        colours = dict(zip(ROLES, values))
        sheet = template.replace("@images@", ":/qss/%s/" % theme)
        for role, value in colours.items():
            sheet = sheet.replace("@%s@" % role, value)
        if "@" in sheet:
            sys.exit("template.qss: unknown placeholder near " + sheet[sheet.index("@"):][:30])
        write_if_changed(qss / (theme + ".css"), sheet.encode("ascii"))
        files.append("qss/%s.css" % theme)

        folder = qss / theme
        folder.mkdir(exist_ok=True)
        rgb_colours = {role: rgb(value) for role, value in colours.items()}
        for image, (size, layers) in masks.items():
            write_if_changed(folder / (image + ".png"), png(size, composite(layers, rgb_colours, size)))
            files.append("qss/%s/%s.png" % (theme, image))

    qrc = ["<!DOCTYPE RCC>", '<RCC version="1.0">', '  <qresource prefix="/">']
    qrc += ["    <file>%s</file>" % f for f in files]
    qrc += ["  </qresource>", "</RCC>", ""]
    write_if_changed(out / "themes.qrc", "\n".join(qrc).encode("ascii"))


if __name__ == "__main__":
    main(sys.argv)
