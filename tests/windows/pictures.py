#!/usr/bin/env python3
"""Compares the game's pictures for the Windows tests, through ImageMagick's
convert (raw RGB out of any PNG).
  pictures.py same WINDOW.png FRAME.png   the window's picture, taken back to
      240 x 320 by its whole scale, is the frame pixel for pixel (as 16-bit
      565 colours, the frame's own)
  pictures.py changed A.png B.png SHARE   more than SHARE of the pixels differ
  pictures.py busy FILE.png               a picture of the game, not a blank
      window: more than 50 colours
Exits 0 when it holds, 1 when not (with what differs), 2 on a bad picture."""
import subprocess
import sys

FRAME_W, FRAME_H = 240, 320


def read(path):
    size = subprocess.run(["identify", "-format", "%w %h", path + "[0]"], capture_output=True, text=True)
    if size.returncode != 0:
        print(f"pictures: cannot read {path}: {size.stderr.strip()}")
        sys.exit(2)
    w, h = (int(v) for v in size.stdout.split())
    raw = subprocess.run(["convert", path + "[0]", "-depth", "8", "rgb:-"], capture_output=True).stdout
    if len(raw) != w * h * 3:
        print(f"pictures: {path} gave {len(raw)} bytes for {w} x {h}")
        sys.exit(2)
    return w, h, raw


def rgb565(raw, i):
    return (raw[i] >> 3) << 11 | (raw[i + 1] >> 2) << 5 | raw[i + 2] >> 3


def same(window_path, frame_path):
    ww, wh, window = read(window_path)
    fw, fh, frame = read(frame_path)
    if (fw, fh) != (FRAME_W, FRAME_H):
        print(f"pictures: the frame is {fw} x {fh}")
        return 1
    scale = min(ww // fw, wh // fh)
    if scale < 1:
        print(f"pictures: the window ({ww} x {wh}) is smaller than the frame")
        return 1
    left, top = (ww - fw * scale) // 2, (wh - fh * scale) // 2
    wrong = 0
    first = None
    for y in range(fh):
        for x in range(fw):
            # Every screen pixel of the frame pixel's square, not just one.
            want = rgb565(frame, (y * fw + x) * 3)
            for dy in range(scale):
                for dx in range(scale):
                    i = ((top + y * scale + dy) * ww + left + x * scale + dx) * 3
                    if rgb565(window, i) != want:
                        wrong += 1
                        if first is None:
                            first = (x, y, rgb565(window, i), want)
    if wrong:
        x, y, got, want = first
        print(f"pictures: {wrong} screen pixels differ at scale {scale}; first at frame ({x}, {y}): "
              f"{got:04x} instead of {want:04x}")
        return 1
    return 0


def changed(a_path, b_path, share):
    aw, ah, a = read(a_path)
    bw, bh, b = read(b_path)
    if (aw, ah) != (bw, bh):
        return 0
    differ = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
    got = differ / (aw * ah)
    if got > share:
        return 0
    print(f"pictures: only {got:.3f} of the pixels differ")
    return 1


def busy(path):
    w, h, raw = read(path)
    colours = len({raw[i:i + 3] for i in range(0, len(raw), 3)})
    if colours > 50:
        return 0
    print(f"pictures: {path} has only {colours} colours")
    return 1


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "busy":
        return busy(sys.argv[2])
    if len(sys.argv) == 4 and sys.argv[1] == "same":
        return same(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 5 and sys.argv[1] == "changed":
        return changed(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
