#!/usr/bin/env python3
# Draws the editing window's tool icons into Images/: "<name>.png" and
# "<name>_active.png" (the look while the tool is on), 64 x 64 pixels for a
# 32-point tool at scale 2 (the palette item scales them to its size).
# Plain Python (zlib only); each pixel is sampled 4 x 4 times for smooth edges.
# Run it again after changing a shape: python3 make-tool-icons.py
import math
import os
import struct
import zlib

SIZE = 64
SAMPLES = 4
NORMAL = (200, 200, 200)
ACTIVE = (108, 180, 255)


def on_segment(px, py, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    cx, cy = ax + t * dx, ay + t * dy
    return (px - cx) ** 2 + (py - cy) ** 2 <= half_width * half_width


def in_polygon(px, py, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def line(ax, ay, bx, by, width=4.0):
    return lambda x, y: on_segment(x, y, ax, ay, bx, by, width / 2)


def polygon(points):
    return lambda x, y: in_polygon(x, y, points)


def rect_outline(left, top, right, bottom, width=4.0):
    h = width / 2
    return lambda x, y: (left - h <= x <= right + h and top - h <= y <= bottom + h) and not (
        left + h < x < right - h and top + h < y < bottom - h)


def box(left, top, right, bottom):
    return lambda x, y: left <= x <= right and top <= y <= bottom


def ellipse_outline(cx, cy, rx, ry, width=4.0):
    def inside(x, y, a, b):
        return a > 0 and b > 0 and ((x - cx) / a) ** 2 + ((y - cy) / b) ** 2 <= 1
    h = width / 2
    return lambda x, y: inside(x, y, rx + h, ry + h) and not inside(x, y, rx - h, ry - h)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def arrow_head(tipx, tipy, fromx, fromy, length=16.0, half_width=8.0):
    dx, dy = tipx - fromx, tipy - fromy
    norm = math.hypot(dx, dy)
    ux, uy = dx / norm, dy / norm
    bx, by = tipx - ux * length, tipy - uy * length
    return polygon([(tipx, tipy), (bx - uy * half_width, by + ux * half_width),
                    (bx + uy * half_width, by - ux * half_width)])


ICONS = {
    # The mouse pointer: scrubbing.
    "icon_cursor": [polygon([(20, 10), (20, 50), (29, 41), (35, 54), (41, 51), (35, 38), (47, 38)])],
    # Two range edges closing the gap between them: ripple delete.
    "icon_remove_area": [box(10, 12, 14, 52), box(50, 12, 54, 52), line(18, 32, 28, 32, 4), line(36, 32, 46, 32, 4),
                         arrow_head(31, 32, 18, 32, 9, 7), arrow_head(33, 32, 46, 32, 9, 7)],
    "icon_add_shape_line": [line(14, 50, 50, 14, 5)],
    "icon_add_shape_arrow": [line(14, 50, 42, 22, 5), arrow_head(52, 12, 14, 50, 18, 10)],
    "icon_add_shape_rect": [rect_outline(12, 18, 52, 46, 5)],
    "icon_add_shape_oval": [ellipse_outline(32, 32, 21, 15, 5)],
    "icon_add_text": [box(14, 12, 50, 18), box(29, 12, 35, 52), box(23, 48, 41, 52)],
    # The properties editor: an "i" in a ring.
    "icon_info": [ellipse_outline(32, 32, 22, 22, 4), disc(32, 20, 3.5), box(29.5, 27, 34.5, 45), box(26, 43, 38, 46)],
}


def render(shapes, colour):
    rows = []
    step = 1.0 / SAMPLES
    for py in range(SIZE):
        row = bytearray([0])  # filter: none
        for px in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) * step
                    y = py + (sy + 0.5) * step
                    if any(shape(x, y) for shape in shapes):
                        hits += 1
            alpha = round(255 * hits / (SAMPLES * SAMPLES))
            row += bytes(colour) + bytes([alpha])
        rows.append(bytes(row))
    return b"".join(rows)


def write_png(path, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9))
                  + chunk(b"IEND", b""))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Images")
    for name, shapes in ICONS.items():
        write_png(os.path.join(folder, name + ".png"), render(shapes, NORMAL))
        write_png(os.path.join(folder, name + "_active.png"), render(shapes, ACTIVE))


if __name__ == "__main__":
    main()
