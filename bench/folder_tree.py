#!/usr/bin/env python3
"""Makes the folder-walk benchmark's tree, the same every time: FOLDERS folders in three
levels holding FILES small files in all.

    python3 bench/folder_tree.py OUT_FOLDER [FOLDERS] [FILES]
"""
import os
import sys


def main():
    out = sys.argv[1]
    folders = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    files = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
    top = 20
    second = 10
    paths = [out] + [os.path.join(out, "area%02d" % i) for i in range(top)]
    parts = [os.path.join(out, "area%02d" % i, "part%02d" % j)
             for i in range(top) for j in range(second)]
    paths += parts
    leaves, extra_leaves = divmod(max(0, folders - len(paths)), len(parts))
    for index, part in enumerate(parts):
        for k in range(leaves + (1 if index < extra_leaves else 0)):
            paths.append(os.path.join(part, "item%03d" % k))
    for path in paths:
        os.makedirs(path, exist_ok=True)
    per_folder, extra = divmod(files, len(paths))
    for index, path in enumerate(paths):
        for n in range(per_folder + (1 if index < extra else 0)):
            with open(os.path.join(path, "note%03d.txt" % n), "w") as f:
                f.write("a note\\n")


if __name__ == "__main__":
    main()
