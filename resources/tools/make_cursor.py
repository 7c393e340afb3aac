#!/usr/bin/env python3
"""Draws Tallowmere's hand pointer and writes it as a Windows cursor file (HAND-M.CUR).

Only the standard library is needed. Run from the repository root:
    python3 resources/tools/make_cursor.py resources/beside/HAND-M.CUR
"""
import struct
import sys

# 32 x 32; 'X' outline, '.' fill, ' ' transparent. The hot spot is the fingertip.
HAND = """
      XX
     X..X
     X..X
     X..X
     X..X
     X..XXX
     X..X..XXX
     X..X..X..XX
  XX X..X..X..X.X
 X..XX........X..X
 X...X...........X
  X..............X
   X.............X
   X.............X
    X...........X
    X...........X
     X.........X
     X.........X
     XXXXXXXXXXX
"""
HOTSPOT = (7, 1)
SIZE = 32


def pixels():
    rows = HAND.strip("\n").split("\n")
    grid = [[" "] * SIZE for _ in range(SIZE)]
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            grid[y + 1][x] = ch
    return grid


def cursor_bytes():
    grid = pixels()
    colours = b""
    # Bitmaps are stored bottom-up.
    for y in reversed(range(SIZE)):
        for x in range(SIZE):
            ch = grid[y][x]
            if ch == "X":
                colours += bytes((0, 0, 0, 255))
            elif ch == ".":
                colours += bytes((255, 255, 255, 255))
            else:
                colours += bytes((0, 0, 0, 0))
    mask = b""
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            if grid[y][x] == " ":
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(colours) + len(mask), 0, 0, 0, 0)
    image = header + colours + mask
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, HOTSPOT[0], HOTSPOT[1],
                        len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(cursor_bytes())
