#!/usr/bin/env bash
# Makes the image fixtures of the dgl tests. Run from this folder; needs
# ImageMagick 6 (/usr/bin/convert) and python3. The pixel patterns are the
# ones the tests compute (bitmapFixtures.h):
#   colour (x, y) = (20 + 30x, 40 + 50y, 200 - 20x - 10y), each taken modulo 256
#   alpha  (x, y) = 32x + 8y
#   grey   (x, y) = 30x + 5y (grey 35, at (1, 1), is the transparent one of png_grey_trns)
#   binary alpha  = 0 when (x + y) % 3 == 0, else 255
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert
SRC=$(mktemp -d)
trap 'rm -rf "$SRC"' EXIT

# Sources as netpbm files (PPM, PGM, PAM), written by Python.
python3 - "$SRC" <<'EOF'
import sys
d = sys.argv[1]
def rgb(x, y): return (20 + 30 * x, 40 + 50 * y, 200 - 20 * x - 10 * y)
def alpha(x, y): return 32 * x + 8 * y
def grey(x, y): return 30 * x + 5 * y
def binary(x, y): return 0 if (x + y) % 3 == 0 else 255
def pam(name, w, h, depth, tupl, px):
    with open(f"{d}/{name}", "wb") as f:
        f.write(f"P7\nWIDTH {w}\nHEIGHT {h}\nDEPTH {depth}\nMAXVAL 255\nTUPLTYPE {tupl}\nENDHDR\n".encode())
        f.write(bytes(v for y in range(h) for x in range(w) for v in px(x, y)))
pam("rgb.pam", 8, 4, 3, "RGB", rgb)
pam("rgb5.pam", 5, 4, 3, "RGB", rgb)
pam("rgb3.pam", 3, 4, 3, "RGB", rgb)
pam("rgb12.pam", 4, 12, 3, "RGB", lambda x, y: tuple(v & 255 for v in rgb(x, y)))
pam("rgba.pam", 8, 4, 4, "RGB_ALPHA", lambda x, y: rgb(x, y) + (alpha(x, y),))
pam("rgbbin.pam", 8, 4, 4, "RGB_ALPHA", lambda x, y: rgb(x, y) + (binary(x, y),))
pam("grey.pam", 8, 4, 1, "GRAYSCALE", lambda x, y: (grey(x, y),))
pam("greya.pam", 8, 4, 2, "GRAYSCALE_ALPHA", lambda x, y: (grey(x, y), alpha(x, y)))
EOF

# PNG in every colour type the reader takes.
$IM "$SRC/rgb.pam" -define png:color-type=2 PNG24:png_rgb.png
$IM "$SRC/rgba.pam" -define png:color-type=6 PNG32:png_rgba.png
$IM "$SRC/rgb.pam" PNG8:png_palette.png
$IM "$SRC/rgbbin.pam" PNG8:png_palette_trns.png
$IM "$SRC/grey.pam" -define png:color-type=0 -define png:bit-depth=8 png_grey.png
$IM "$SRC/greya.pam" -define png:color-type=4 -define png:bit-depth=8 png_grey_alpha.png
$IM "$SRC/grey.pam" -transparent 'gray(35)' -define png:color-type=0 -define png:bit-depth=8 png_grey_trns.png
$IM "$SRC/rgb.pam" -depth 16 PNG48:png_rgb16.png
$IM "$SRC/rgba.pam" -interlace PNG -define png:color-type=6 PNG32:png_rgba_interlaced.png
$IM -size 1x2049 xc:black -define png:color-type=0 png_tall2049.png

# JPEG: colour, greyscale, progressive, CMYK (refused).
$IM "$SRC/rgb.pam" -quality 100 -sampling-factor 1x1 jpg_rgb.jpg
$IM "$SRC/rgb.pam" -quality 100 -sampling-factor 1x1 -interlace JPEG jpg_progressive.jpg
$IM "$SRC/grey.pam" -quality 100 jpg_grey.jpg
$IM "$SRC/rgb.pam" -colorspace CMYK -quality 100 jpg_cmyk.jpg

# BMP (version 3 headers): 8-bit with and without row padding, 24-bit with
# and without row padding.
$IM "$SRC/rgb.pam" -type Palette -compress None BMP3:bmp_pal8.bmp
$IM "$SRC/rgb5.pam" -type Palette -compress None BMP3:bmp_pal8_w5.bmp
$IM "$SRC/rgb.pam" -type TrueColor -compress None BMP3:bmp_rgb24.bmp
$IM "$SRC/rgb3.pam" -type TrueColor -compress None BMP3:bmp_rgb24_w3.bmp

# GIF: ImageMagick's own, and files made byte by byte (gifmake.py) for the
# background-index transparency, interlacing and a frame past the screen.
$IM "$SRC/rgb.pam" gif_im.gif
# Twelve rows: this ImageMagick writes the rows of a four-row image out of order.
$IM "$SRC/rgb12.pam" -interlace GIF gif_im_interlaced.gif
python3 gifmake.py

# BM8: made byte by byte (bm8make.py).
python3 bm8make.py
