#!/usr/bin/env python3
"""Prints each test function's time, in whole seconds, from QtTest's JUnit files (PROGRAM -o FILE,junitxml),
as lines "PROGRAM FUNCTION SECONDS" for tests/support/FunctionCosts.txt; the file's name without .xml names
the program. The rows of a data-driven function add up to its time; initTestCase and cleanupTestCase, which
every share runs, are left out."""
import os
import sys
import xml.etree.ElementTree as ET

for path in sys.argv[1:]:
    program = os.path.splitext(os.path.basename(path))[0]
    times = {}
    for case in ET.parse(path).getroot().iter("testcase"):
        name = case.get("name", "").split("(")[0]
        if name in ("initTestCase", "cleanupTestCase"):
            continue
        times[name] = times.get(name, 0.0) + float(case.get("time") or 0)
    for name, seconds in sorted(times.items(), key=lambda item: -item[1]):
        print(f"{program} {name} {max(1, round(seconds))}")
