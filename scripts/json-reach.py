#!/usr/bin/env python3
"""Prints, per library, the files that read the JSON library's full header and the library's units.

Usage: scripts/json-reach.py [--batch N]... [--exact] [--files] [--name-order] [--build DIR]

For each batch size (default 8) the project is configured in a scratch folder (DIR-N, default
build/json-reach-N: a configure only, nothing is compiled) as test.sh configures it, so the units
are those the build would compile: the batches cut by cmake/quorvel.cmake and the files compiled
alone. A unit reads the header when one of its files does, through any chain of the project's
headers (cmake/json_reach.py, the rule the configure batches by); --exact asks clang instead, one
`clang -M` a unit on its own compile command (without precompiled headers). --files lists the
reaching files of each library under its line. --name-order cuts the batches in file-name order
alone (QUORVEL_UNITY_JSON_APART=OFF), for comparison.

Per library it prints the files, those that reach the header, the units and the units that read it,
then the totals. The floor is what the reaching files would take if every library's were cut in
whole units of the batch size and nothing else read the header: a unit over it is one a library
spends on its reaching files' rounding (a files' count just above a multiple of the batch size).
"""
import argparse
import collections
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
BATCH_FILE = re.compile(r"_batches(_[0-9a-f]+)?(_json)?/batch_[0-9]+\.cpp$")
LIBRARY_OBJECT = re.compile(r"CMakeFiles/(quorvel_[A-Za-z0-9_]+)\.dir/")
INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def configure(build, batch, name_order):
    env = dict(os.environ, CCACHE_DISABLE="1")
    subprocess.run(
        ["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
         "-DCMAKE_CXX_COMPILER=clang++-14", "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1",
         f"-DQUORVEL_UNITY_BATCH={batch}", "-DQUORVEL_DRIVER_OPTIMIZE=-O0", "-DQUORVEL_TESTS=OFF",
         "-DQUORVEL_SANITIZE=ON", "-DQUORVEL_FUZZ=ON", "-DQUORVEL_LIBRARY_PCH=OFF",
         f"-DQUORVEL_UNITY_JSON_APART={'OFF' if name_order else 'ON'}"],
        check=True, stdout=subprocess.DEVNULL, env=env)


def library_units(build):
    """{library: [(unit file, compile entry, [source files])]} of the libraries' units."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    units = collections.defaultdict(list)
    for entry in entries:
        match = LIBRARY_OBJECT.search(entry["command"])
        if not match or match.group(1).startswith("quorvel_library_pch"):
            continue
        unit = entry["file"]
        if BATCH_FILE.search(unit):
            with open(unit, encoding="utf-8") as f:
                sources = [os.path.join(ROOT, name) for name in INCLUDE.findall(f.read())]
        else:
            sources = [unit]
        units[match.group(1)[len("quorvel_"):]].append((unit, entry, sources))
    return units


def reaching_files(build, sources):
    result = subprocess.run(
        [sys.executable, os.path.join(ROOT, "cmake", "json_reach.py"), ROOT,
         os.path.join(build, "json_reach_cache.json"), *sources],
        check=True, stdout=subprocess.PIPE, text=True)
    return set(result.stdout.split())


def unit_reads_header(entry):
    """Whether clang, on the unit's own command, reads the full header."""
    words = shlex.split(entry["command"])
    if os.path.basename(words[0]) == "ccache":
        words = words[1:]
    kept = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif word not in ("-c", "-MD", "-MMD"):
            kept.append(word)
    result = subprocess.run(kept + ["-M", "-MF", "/dev/stdout"], cwd=entry["directory"],
                            check=True, stdout=subprocess.PIPE, text=True)
    return "nlohmann/json.hpp" in result.stdout


def report(build, batch, exact, files, name_order):
    units = library_units(build)
    every = sorted({source for listed in units.values() for _, _, sources in listed for source in sources})
    reaching = reaching_files(build, every)
    exact_reads = {}
    if exact:
        flat = [(unit, entry) for listed in units.values() for unit, entry, _ in listed]
        with ThreadPoolExecutor(max_workers=int(os.environ.get("QUORVEL_JOBS", "6"))) as pool:
            for (unit, _), reads in zip(flat, pool.map(lambda item: unit_reads_header(item[1]), flat)):
                exact_reads[unit] = reads
    print(f"== {batch} files a unit" + (" in file-name order" if name_order else "") + (" (clang -M)" if exact else ""))
    print(f"{'library':<20} {'files':>5} {'reach':>5} {'units':>5} {'read':>5} {'floor':>5}")
    totals = [0, 0, 0, 0, 0]
    for library in sorted(units):
        listed = units[library]
        sources = [source for _, _, unit_sources in listed for source in unit_sources]
        reach = sorted(source for source in sources if source in reaching)
        if exact:
            read = sum(1 for unit, _, _ in listed if exact_reads[unit])
        else:
            read = sum(1 for _, _, unit_sources in listed if any(s in reaching for s in unit_sources))
        floor = -(-len(reach) // batch)
        row = [len(sources), len(reach), len(listed), read, floor]
        totals = [a + b for a, b in zip(totals, row)]
        print(f"{library:<20} " + " ".join(f"{n:>5}" for n in row))
        if files:
            for source in reach:
                print(f"    {os.path.relpath(source, ROOT)}")
    print(f"{'total':<20} " + " ".join(f"{n:>5}" for n in totals))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--batch", type=int, action="append", help="files a unit (repeatable; default 8)")
    parser.add_argument("--exact", action="store_true", help="ask clang -M of each unit")
    parser.add_argument("--files", action="store_true", help="list each library's reaching files")
    parser.add_argument("--name-order", action="store_true", help="batches cut in file-name order alone")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "json-reach"),
                        help="scratch folders' stem (the batch size is added)")
    args = parser.parse_args()
    for batch in args.batch or [8]:
        build = f"{args.build}-{batch}"
        configure(build, batch, args.name_order)
        report(build, batch, args.exact, args.files, args.name_order)


if __name__ == "__main__":
    main()
