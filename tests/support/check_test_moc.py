#!/usr/bin/env python3
"""Each test program's meta-object code (X.moc in <target>_moc, made from X.cpp alone) against what moc makes
of the same source with the program's include folders, definitions and the compiler's own macros, as
AUTOMOC runs it, for every program built. moc reading every header costs seconds a source, so that run is
made only for a source with a preprocessor condition, where a macro of a header could choose what moc sees;
every other source must have as many meta-objects in its .moc as it declares classes and namespaces for
moc. Arguments: the build folder and moc. Exit 1 and the differences when any file differs, or when no
program is built."""
import concurrent.futures
import difflib
import json
import os
import re
import shlex
import subprocess
import sys


CONDITION = re.compile(r"^[ \t]*#[ \t]*(if|ifdef|ifndef|elif)\b", re.M)
DECLARED = re.compile(r"\bQ_(OBJECT|GADGET|NAMESPACE)(_EXPORT)?\b")
META_OBJECT = re.compile(r"^(Q_CONSTINIT )?const QMetaObject [\w:]+::staticMetaObject\b", re.M)


def compare(source, made, command):
    if not os.path.exists(made):
        return "not built"
    with open(source) as f:
        text = f.read()
    if not CONDITION.search(text):
        with open(made) as f:
            found = len(META_OBJECT.findall(f.read()))
        declared = len(DECLARED.findall(text))
        if found != declared:
            return "%s: %d class(es) for moc declared, %d in %s" % (source, declared, found, made)
        return None
    expected = subprocess.run(command, capture_output=True, text=True)
    with open(made) as f:
        actual = f.read()
    if expected.returncode != 0 or actual != expected.stdout:
        diff = "".join(difflib.unified_diff(expected.stdout.splitlines(True), actual.splitlines(True),
                                            "moc with the program's flags", made, n=1))
        return "%s: differs\n%s%s" % (source, expected.stderr, diff[:4000])
    return None


def main():
    build, moc = sys.argv[1], sys.argv[2]
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    predefs = {}
    jobs = []
    for entry in commands:
        args = shlex.split(entry["command"])
        moc_dirs = [a[2:] for a in args if a.startswith("-I") and re.search(r"_moc$", a)]
        if not moc_dirs or not re.search(r"\.(cpp|cc|cxx)$", entry["file"]):
            continue
        source = entry["file"]
        made = os.path.join(moc_dirs[0], os.path.splitext(os.path.basename(source))[0] + ".moc")
        flags, compiler_flags = [], []
        i = 1
        while i < len(args):
            a = args[i]
            if a in ("-I", "-isystem", "-D", "-U") and i + 1 < len(args):
                flags.append(("-I" if a == "-isystem" else a) + args[i + 1])
                i += 2
                continue
            if a.startswith(("-I", "-D", "-U")):
                flags.append(a)
            elif a.startswith(("-std=", "-O", "-m")) or a == "-pthread":
                compiler_flags.append(a)
            i += 1
        key = (args[0], tuple(compiler_flags))
        if key not in predefs:
            path = os.path.join(build, "check_test_moc_predefs_%d.h" % len(predefs))
            with open(path, "w") as out:
                subprocess.run([args[0], *compiler_flags, "-w", "-dM", "-E", "-x", "c++", os.devnull],
                               stdout=out, check=True)
            predefs[key] = path
        jobs.append((source, made, [moc, "--no-notes", "--include", predefs[key], *flags, source]))
    # moc reading every header is the slow part: a few at a time.
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda job: compare(*job), jobs))
    checked = len([r for r in results if r != "not built"])
    failed = [r for r in results if r and r != "not built"]
    for f in failed:
        print(f)
    print("%d test source(s) checked, %d differ" % (checked, len(failed)))
    return 1 if failed or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
