#!/usr/bin/env python3
"""Prints each test function's time, in whole seconds, from QtTest's JUnit files (PROGRAM -o FILE,junitxml),
as lines "PROGRAM FUNCTION SECONDS" for tests/support/FunctionCosts.txt; the file's name up to its first dot
names the program, so that the files of a program's shares (NAME.NUMBER.xml, which run_share.sh writes into
the folder VEY_TEST_TIMES names) make one program's list. The rows of a data-driven function add up to its time; initTestCase and cleanupTestCase, which
every share runs, are left out. The functions named with --rows (rows that need nothing of one another)
get a line for each row instead, "PROGRAM FUNCTION:TAG SECONDS", and run_share.sh deals them row by row."""
import argparse
import os
import xml.etree.ElementTree as ET

parser = argparse.ArgumentParser()
parser.add_argument("--rows", action="append", default=[], metavar="FUNCTION",
                    help="a data-driven function whose rows are timed and dealt one by one")
parser.add_argument("files", nargs="+")
args = parser.parse_args()

programs = {}
for path in args.files:
    program = os.path.basename(path).split(".")[0]
    times = programs.setdefault(program, {})
    for case in ET.parse(path).getroot().iter("testcase"):
        full = case.get("name", "")
        name = full.split("(")[0]
        if name in ("initTestCase", "cleanupTestCase"):
            continue
        if name in args.rows and full.endswith(")") and "(" in full:
            name = name + ":" + full[len(name) + 1:-1]
        times[name] = times.get(name, 0.0) + float(case.get("time") or 0)
for program, times in programs.items():
    for name, seconds in sorted(times.items(), key=lambda item: -item[1]):
        print(f"{program} {name} {max(1, round(seconds))}")
