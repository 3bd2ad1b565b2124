#!/usr/bin/env python3
"""Refuses chained QString::arg calls in the project's C++ sources.

`"... %1 ... %2".arg(text).arg(id)` substitutes the second argument inside the first one's text when that
text holds "%2" (a remark "50%2 off", a barcode "AB%2"), and leaves "%2" in place when it holds "%1".
One multi-argument `.arg(a, b, ...)` (QString arguments, numbers through QString::number) replaces every
placeholder in a single pass and never looks inside the arguments, so chains are not allowed at all.

Usage: check-arg-chains.py ROOT [FILE ...]   (files default to every .cpp/.h below ROOT but build trees)
Prints each chain as path:line and exits 1 when there is one.
"""
import os
import re
import sys

SKIP_DIRS = {".git", "build", "node_modules"}


def mask(src):
    """The source with comments, string and character literals blanked (same length and newlines)."""
    out = list(src)
    i, n = 0, len(src)

    def blank(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = src[i]
        if c == "/" and i + 1 < n and src[i + 1] == "/":
            j = src.find("\n", i)
            j = n if j < 0 else j
            blank(i, j)
            i = j
        elif c == "/" and i + 1 < n and src[i + 1] == "*":
            j = src.find("*/", i + 2)
            j = n if j < 0 else j + 2
            blank(i, j)
            i = j
        elif c == "R" and i + 1 < n and src[i + 1] == '"' and (i == 0 or not (src[i - 1].isalnum() or src[i - 1] == "_") or src[i - 1] in "uUL8"):
            m = re.match(r'R"([^()\\ ]{0,16})\(', src[i:])
            if not m:
                i += 1
                continue
            end = src.find(")" + m.group(1) + '"', i + m.end())
            end = n if end < 0 else end + len(m.group(1)) + 2
            blank(i + 1, end)
            out[i + 1] = '"'
            out[end - 1] = '"'
            i = end
        elif c == '"' or (c == "'" and not (i > 0 and src[i - 1].isalnum())):
            j = i + 1
            while j < n and src[j] != c and src[j] != "\n":
                j += 2 if src[j] == "\\" else 1
            j = min(j + 1, n)
            blank(i + 1, j - 1)
            i = j
        else:
            i += 1
    return "".join(out)


def closing(masked, open_pos):
    depth = 0
    for k in range(open_pos, len(masked)):
        ch = masked[k]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
            if depth == 0:
                return k
    return -1


ARG = re.compile(r"\.\s*arg\s*\(")


def chains(src):
    """Yields (start, end) offsets of every maximal chain of two or more .arg(...) calls."""
    masked = mask(src)
    calls = {}
    for m in ARG.finditer(masked):
        close = closing(masked, m.end() - 1)
        if close > 0:
            calls[m.start()] = close + 1
    seen = set()
    for start in sorted(calls):
        if start in seen:
            continue
        end, count = calls[start], 1
        while True:
            m = ARG.match(masked, end + len(masked[end:]) - len(masked[end:].lstrip()))
            if not m or m.start() not in calls:
                break
            seen.add(m.start())
            end, count = calls[m.start()], count + 1
        if count > 1:
            yield start, end


def sources(root):
    for base, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP_DIRS and not d.startswith("build")]
        for f in files:
            if f.endswith((".cpp", ".h", ".hpp", ".cc")):
                yield os.path.join(base, f)


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    root = argv[1]
    files = argv[2:] or sorted(sources(root))
    found = 0
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as fh:
            src = fh.read()
        for start, _ in chains(src):
            line = src.count("\n", 0, start) + 1
            print(f"{os.path.relpath(path, root)}:{line}: chained QString::arg; use one .arg(a, b, ...)")
            found += 1
    if found:
        print(f"{found} chained QString::arg call(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
