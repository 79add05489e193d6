#!/usr/bin/env python3
"""Draws the application icon (a drawing sheet on a rounded tile) at every packaged size.
Run once when the icon changes; the outputs are committed."""
import struct, zlib, os

def pixel(x, y, n):
    # Coordinates in a 0..1 square; anti-aliased by 4x4 supersampling.
    def inside(u, v):
        r = 0.18
        cx = min(max(u, r), 1 - r); cy = min(max(v, r), 1 - r)
        tile = (u - cx) ** 2 + (v - cy) ** 2 <= r * r and 0 <= u <= 1 and 0 <= v <= 1
        sheet = 0.26 <= u <= 0.74 and 0.2 <= v <= 0.8 and not (u > 0.6 and v < 0.2 + (u - 0.6))
        line = sheet and 0.34 <= u <= 0.66 and any(abs(v - t) < 0.025 for t in (0.5, 0.6, 0.7))
        return tile, sheet, line
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(4):
        for sx in range(4):
            u = (x + (sx + 0.5) / 4) / n; v = (y + (sy + 0.5) / 4) / n
            tile, sheet, line = inside(u, v)
            if not tile: continue
            c = (15, 108, 189) if line or not sheet else (255, 255, 255)
            acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 255
    a = acc[3] / 16
    if a == 0: return (0, 0, 0, 0)
    return (int(acc[0] / (acc[3] / 255)), int(acc[1] / (acc[3] / 255)), int(acc[2] / (acc[3] / 255)), int(a))

def png(n):
    rows = b''.join(b'\0' + bytes(c for x in range(n) for c in pixel(x, y, n)) for y in range(n))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', n, n, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))

here = os.path.dirname(os.path.abspath(__file__))
images = {n: png(n) for n in (32, 128, 256)}
for name, n in (('32x32.png', 32), ('128x128.png', 128), ('128x128@2x.png', 256)):
    open(os.path.join(here, name), 'wb').write(images[n])

# ICO holding PNG images.
sizes = (32, 128, 256)
head = struct.pack('<HHH', 0, 1, len(sizes)); offset = 6 + 16 * len(sizes); dirs = b''; body = b''
for n in sizes:
    d = images[n]
    dirs += struct.pack('<BBBBHHII', n % 256, n % 256, 0, 0, 1, 32, len(d), offset + len(body)); body += d
open(os.path.join(here, 'icon.ico'), 'wb').write(head + dirs + body)

# ICNS holding PNG images (ic07 128, ic08 256).
elems = b''.join(t + struct.pack('>I', 8 + len(images[n])) + images[n] for t, n in ((b'ic07', 128), (b'ic08', 256)))
open(os.path.join(here, 'icon.icns'), 'wb').write(b'icns' + struct.pack('>I', 8 + len(elems)) + elems)
