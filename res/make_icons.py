#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
"""Draws Quarnel's icon (a globe with a location pin) at 32x32 and 16x16 in 16 colours,
and writes each size as an XPM for the program and as a PNG for the desktop, and both in
quarnel.ico, icon 128 of the Windows program (res/quarnel.rc).

Run from anywhere: python3 res/make_icons.py  (needs ImageMagick's convert for the PNGs)."""
import math
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

PALETTE = {
    ' ': 'None',     # transparent
    'o': '#0B3D6E',  # globe outline
    'b': '#1E73BE',  # sea
    'l': '#5FA8E8',  # sea, lit side
    'g': '#3C9A3C',  # land
    'G': '#7CC576',  # land, lit side
    'r': '#D7261E',  # pin
    'R': '#8E1410',  # pin outline
    'w': '#FFFFFF',  # pin eye
}


def land(u, v):
    """Two made-up continents on the unit disc (u, v in -1..1)."""
    a = (u + 0.35) ** 2 / 0.16 + (v + 0.25) ** 2 / 0.30 < 1.0
    b = (u - 0.45) ** 2 / 0.10 + (v - 0.35) ** 2 / 0.12 < 1.0
    return a or b


def draw(size):
    rows = []
    c = (size - 1) / 2.0
    radius = size / 2.0 - 0.5
    # Pin: a circle head in the upper right with a point below it.
    hx, hy, hr = size * 0.66, size * 0.36, size * 0.22
    tip = (hx, size * 0.80)
    for y in range(size):
        row = []
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            dh = math.hypot(px - hx, py - hy)
            # The point: a triangle from the head's sides down to the tip.
            in_point = (hy <= py <= tip[1]) and abs(px - hx) <= hr * (tip[1] - py) / (tip[1] - hy)
            if dh <= hr * 0.38:
                ch = 'w'
            elif dh <= hr - 1.0 or (in_point and abs(px - hx) <= hr * (tip[1] - py) / (tip[1] - hy) - 1.0):
                ch = 'r'
            elif dh <= hr or in_point:
                ch = 'R'
            else:
                d = math.hypot(x - c, y - c)
                if d > radius:
                    ch = ' '
                elif d > radius - (1.6 if size >= 32 else 1.0):
                    ch = 'o'
                else:
                    u, v = (x - c) / radius, (y - c) / radius
                    lit = (u + 0.4) ** 2 + (v + 0.4) ** 2 < 0.35
                    if land(u, v):
                        ch = 'G' if lit else 'g'
                    else:
                        ch = 'l' if lit else 'b'
            row.append(ch)
        rows.append(''.join(row))
    return rows


def write_xpm(name, rows):
    size = len(rows)
    used = sorted({ch for r in rows for ch in r})
    lines = [f'"{size} {size} {len(used)} 1",']
    lines += [f'"{ch} c {PALETTE[ch]}",' for ch in used]
    lines += [f'"{r}",' for r in rows]
    lines[-1] = lines[-1].rstrip(',')
    var = name.replace('-', '_')
    body = '\n'.join(lines)
    path = os.path.join(HERE, f'{name}.xpm')
    with open(path, 'w', encoding='ascii') as f:
        f.write(f'/* XPM */\n/* Quarnel icon, {size}x{size}; drawn by make_icons.py */\n'
                f'static const char* const {var}_xpm[] = {{\n{body}\n}};\n')
    return path


def write_ico(path, images):
    """A Windows icon file of 16-colour images (4 bits a pixel) with their AND masks, in
    the order given. Transparent pixels are black in the colour image and set in the mask."""
    colours = [' '] + sorted({ch for rows in images for r in rows for ch in r} - {' '})
    assert len(colours) <= 16, 'a 16-colour icon has at most 16 colours'
    palette = b''
    for ch in colours + [' '] * (16 - len(colours)):
        value = PALETTE[ch]
        rgb = (0, 0, 0) if value == 'None' else tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))
        palette += bytes((rgb[2], rgb[1], rgb[0], 0))
    blobs = []
    for rows in images:
        size = len(rows)
        colour, mask = b'', b''
        for r in reversed(rows):  # bottom-up
            nibbles = [colours.index(ch) for ch in r]
            line = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
            colour += line + b'\0' * (-len(line) % 4)
            bits = ''.join('1' if ch == ' ' else '0' for ch in r)
            line = bytes(int(bits[i:i + 8].ljust(8, '0'), 2) for i in range(0, size, 8))
            mask += line + b'\0' * (-len(line) % 4)
        header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 4, 0, len(colour) + len(mask), 0, 0, 16, 0)
        blobs.append((size, header + palette + colour + mask))
    out = struct.pack('<HHH', 0, 1, len(blobs))
    offset = 6 + 16 * len(blobs)
    for size, blob in blobs:
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    with open(path, 'wb') as f:
        f.write(out + b''.join(blob for _, blob in blobs))


if __name__ == '__main__':
    for size in (32, 16):
        xpm = write_xpm(f'quarnel-{size}', draw(size))
        png = os.path.join(HERE, f'quarnel-{size}.png')
        subprocess.run(['convert', xpm, png], check=True)
    write_ico(os.path.join(HERE, 'quarnel.ico'), [draw(32), draw(16)])
