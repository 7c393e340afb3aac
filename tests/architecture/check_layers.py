#!/usr/bin/env python3
"""Every library includes only itself and the libraries below it (docs/ARCHITECTURE.md draws
the layers), names the folder of what it includes, and, unless it is a widget library,
includes nothing of Qt Widgets. Prints each include that breaks this; exits 1 if any does.

    check_layers.py SOURCE_ROOT QT_WIDGETS_HEADERS          check the tree
    check_layers.py --self-test SOURCE_ROOT QT_WIDGETS_HEADERS
        check the tree (it must hold), then copies of it with a bad include planted in
        each way (up a layer, sideways, a widget in a library without widgets): each must
        be caught.

A folder of src/ is a library of the same name: which file belongs to which library is told
by its folder alone. The programs' main.cpp files are the programs themselves.
"""
import os
import re
import shutil
import sys
import tempfile

# What each library may use directly; it may use what those use, too.
LAYERS = {
    "platform": [],
    "support": ["platform"],
    "text": ["support"],
    "saving": ["text"],
    "matching": ["text"],
    "run": ["matching", "saving"],
    "platform_qt": ["platform"],
    "shell": ["support"],
    "sets": ["matching", "saving"],
    "sets_ui": ["sets", "shell"],
    "ignore_rules": ["text"],
    "files": ["ignore_rules", "saving"],
    "files_ui": ["files", "shell"],
    "results": ["files", "run", "shell"],
    "app": ["results", "sets_ui", "files_ui", "platform_qt"],
    "batch": ["sets", "files", "run"],
    "tallowmere": ["app"],
    "tallowmere-batch": ["batch"],
}
WIDGET_LIBRARIES = {"platform_qt", "shell", "sets_ui", "files_ui", "results", "app",
                    "tallowmere"}
# These know nothing of the desktop: what they need of it (a setting, a moment for the
# windows to breathe) is handed to them, so that the batch command needs no desktop.
DESKTOP_FREE = {"text", "matching", "run", "saving", "ignore_rules", "files"}

# The programs, each a main.cpp in the folder of the library it starts.
PROGRAMS = {"app/main.cpp": "tallowmere", "batch/main.cpp": "tallowmere-batch"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def allowed(library):
    seen = {library}
    todo = list(LAYERS.get(library, []))
    while todo:
        below = todo.pop()
        if below not in seen:
            seen.add(below)
            todo.extend(LAYERS.get(below, []))
    return seen


def libraries_of(src):
    """Maps each source file ("text/TextFile.h") to its library: the folder of src/ it is in
    (a folder inside it, as matching/ways, is part of the library)."""
    owner = {}
    for folder in sorted(os.listdir(src)):
        if not os.path.isdir(os.path.join(src, folder)):
            continue
        for inner, _, names in sorted(os.walk(os.path.join(src, folder))):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    path = os.path.relpath(os.path.join(inner, name), src)
                    owner[path] = PROGRAMS.get(path, folder)
    return owner


def problems(root, widgets_headers):
    src = os.path.join(root, "src")
    owner = libraries_of(src)
    found = []
    for path, library in sorted(owner.items()):
        if library not in LAYERS:
            found.append("%s: the library %s has no place among the layers" % (path, library))
            continue
        with open(os.path.join(src, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for line_number, (kind, target) in included(text):
            where = "src/%s:%d" % (path, line_number)
            if kind == "<":
                if library not in WIDGET_LIBRARIES and \
                        os.path.exists(os.path.join(widgets_headers, target)):
                    found.append("%s: %s has no widgets, yet includes <%s>"
                                 % (where, library, target))
                continue
            if target.endswith(".moc"):
                continue
            if "/" not in target:
                found.append('%s: #include "%s" does not name its folder' % (where, target))
                continue
            if target not in owner:
                found.append('%s: #include "%s" is in no library' % (where, target))
            elif owner[target] not in allowed(library):
                found.append('%s: %s may not include "%s" (of %s)'
                             % (where, library, target, owner[target]))
            elif library in DESKTOP_FREE and owner[target] == "platform":
                found.append('%s: %s knows nothing of the desktop, yet includes "%s"'
                             % (where, library, target))
    return found, len(owner)


def included(text):
    for match in INCLUDE.finditer(text):
        yield text.count("\n", 0, match.start()) + 1, (match.group(1), match.group(2))


def check(root, widgets_headers):
    found, files = problems(root, widgets_headers)
    for problem in found:
        print(problem)
    if not found:
        print("The layers hold: %d files checked." % files)
    return 1 if found else 0


# A bad include of each kind, planted at the top of a file of a lower library.
PLANTED = [
    ("up a layer", "src/text/Encoding.cpp", '#include "app/MainWindow.h"\n',
     'text may not include "app/MainWindow.h"'),
    ("sideways", "src/sets/SetList.cpp", '#include "files/FileList.h"\n',
     'sets may not include "files/FileList.h"'),
    ("the run below the saving", "src/saving/GroupedSaves.h", '#include "run/FileResult.h"\n',
     'saving may not include "run/FileResult.h"'),
    ("a widget where there are none", "src/saving/GroupedSaves.cpp", "#include <QWidget>\n",
     "saving has no widgets, yet includes <QWidget>"),
    ("a folder not named", "src/run/FileRun.cpp", '#include "FileResult.h"\n',
     'does not name its folder'),
    ("the desktop below it", "src/files/FolderWalk.cpp", '#include "platform/Platform.h"\n',
     'files knows nothing of the desktop'),
]


def self_test(root, widgets_headers):
    failures = 0
    if check(root, widgets_headers) != 0:
        print("FAIL: the tree itself breaks the layers")
        failures += 1
    for kind, path, include, expected in PLANTED:
        with tempfile.TemporaryDirectory() as copy:
            shutil.copytree(os.path.join(root, "src"), os.path.join(copy, "src"))
            planted = os.path.join(copy, path)
            with open(planted) as f:
                text = f.read()
            with open(planted, "w") as f:
                f.write(include + text)
            found, _ = problems(copy, widgets_headers)
            if any(expected in problem for problem in found):
                print("caught, as it must be (%s): %s" % (kind, include.strip()))
            else:
                print("FAIL: not caught (%s): %s in %s" % (kind, include.strip(), path))
                failures += 1
    return 1 if failures else 0


def main(arguments):
    if arguments and arguments[0] == "--self-test":
        return self_test(arguments[1], arguments[2])
    return check(arguments[0], arguments[1])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
