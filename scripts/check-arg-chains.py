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
        elif c == '"' or (c == "'" and (not (i > 0 and src[i - 1].isalnum()) or char_prefix(src, i))):
            j = i + 1
            while j < n and src[j] != c and src[j] != "\n":
                j += 2 if src[j] == "\\" else 1
            j = min(j + 1, n)
            blank(i + 1, j - 1)
            i = j
        else:
            i += 1
    return "".join(out)


def char_prefix(src, quote):
    """Whether the letters before a quote are the prefix of a character literal (u'x', U'x', L'x', u8'x'),
    not the digits of a number with separators (1'000)."""
    k = quote
    while k > 0 and (src[k - 1].isalnum() or src[k - 1] == "_"):
        k -= 1
    return src[k:quote] in ("u", "U", "L", "u8")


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


def next_call(masked, calls, closes, end):
    """The .arg call that continues the value ending at end: after blanks and the closing parentheses of
    groups around it (not those that close an enclosing .arg call), a "."; None when there is none."""
    k = end
    while k < len(masked):
        ch = masked[k]
        if ch.isspace() or (ch == ")" and k not in closes):
            k += 1
            continue
        break
    m = ARG.match(masked, k)
    return m.start() if m and m.start() in calls else None


def scope_end(masked, pos):
    """The offset where the block holding pos ends."""
    depth = 0
    for k in range(pos, len(masked)):
        ch = masked[k]
        if ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
            if depth < 0:
                return k
    return len(masked)


def chains(src):
    """Yields (start, end) offsets of every maximal chain of two or more .arg(...) calls: calls one after
    the other, also through parentheses around the first ("(s.arg(a)).arg(b)", "QString(s.arg(a)).arg(b)"),
    and through a variable that takes a value ending in .arg(...) and is given .arg(...) again in its block
    (also from a later declarator of the same declaration, and through "QString(v)" or "std::move(v)")."""
    masked = mask(src)
    calls = {}
    for m in ARG.finditer(masked):
        close = closing(masked, m.end() - 1)
        if close > 0:
            calls[m.start()] = close + 1
    closes = {end - 1 for end in calls.values()}
    seen = set()
    for start in sorted(calls):
        if start in seen:
            continue
        end, count = calls[start], 1
        while True:
            following = next_call(masked, calls, closes, end)
            if following is None:
                break
            seen.add(following)
            end, count = calls[following], count + 1
        if count > 1:
            yield start, end
            continue
        # A value that ends the statement goes into a variable: "v = s.arg(a);", "QString v = ...;",
        # "QString v(...);", "QString v{...};" followed by "v.arg(b)" in the same block.
        after = end
        while after < len(masked) and masked[after] in " \t\r\n)}":
            after += 1
        # The statement ends, or a declaration goes on with its next declarator ("v = s.arg(a), w = ...").
        if after >= len(masked) or masked[after] not in ";,":
            continue
        statement = max(masked.rfind(";", 0, start), masked.rfind("{", 0, start), masked.rfind("}", 0, start)) + 1
        head = masked[statement:start]
        var = None
        for m in re.finditer(r"\b([A-Za-z_]\w*)\s*(=(?!=)|\{|\()", head):
            if m.group(2) == "=" or re.match(r"\s*[A-Za-z_:<>]+[\s&*]+$", head[: m.start()] or " "):
                var = m.group(1)
                break
        if not var:
            continue
        # The variable itself, or its value passed on unchanged: "(v)", "QString(v)", "std::move(v)".
        name = re.escape(var)
        again = re.compile(r"(?<![\w.>])(?:" + name + r"|(?:QString\s*|std\s*::\s*move\s*)?\(\s*" + name
                           + r"\s*\))\s*\.\s*arg\s*\(")
        m = again.search(masked, after, scope_end(masked, after))
        if m:
            yield start, m.end()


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
