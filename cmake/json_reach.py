#!/usr/bin/env python3
"""Prints the source files, of those given, that read the JSON library's full header.

Usage: json_reach.py ROOT CACHE SOURCE...

A file reads it when it includes <nlohmann/json.hpp>, or includes (with "...") a project header that
does, through any chain of headers. A quoted include is looked up beside the file that names it,
then under ROOT (the libraries' one include folder). Every include line counts, whatever #if it
stands under: a file is at worst counted in when it might have stayed out.

The include lines of each file read are kept in CACHE by the file's modification time and size, so
a configure run reads only the files changed since the last one. CACHE is written only when it
changes. The files found are printed one a line, in the order given.
"""
import json
import os
import re
import sys

FULL_HEADER = "nlohmann/json.hpp"
INCLUDE = re.compile(rb'^[ \t]*#[ \t]*include[ \t]*([<"])([^">\n]+)[">]', re.M)


def main():
    root, cache_path, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
    try:
        with open(cache_path, encoding="utf-8") as f:
            cache = json.load(f)
    except (OSError, ValueError):
        cache = {}
    loaded = dict(cache)
    seen = {}

    def includes(path):
        """(reads the full header itself, the quoted include names) of the file at path."""
        entry = seen.get(path)
        if entry is not None:
            return entry
        st = os.stat(path)
        stamp = [st.st_mtime_ns, st.st_size]
        old = cache.get(path)
        if old is not None and old[0] == stamp:
            entry = (old[1], old[2])
        else:
            with open(path, "rb") as f:
                text = f.read()
            full = False
            quoted = []
            for kind, name in INCLUDE.findall(text):
                name = name.decode("utf-8", "replace").strip()
                if kind == b"<":
                    full = full or name == FULL_HEADER
                else:
                    quoted.append(name)
            entry = (full, quoted)
        cache[path] = [stamp, entry[0], entry[1]]
        seen[path] = entry
        return entry

    def resolve(includer, name):
        for base in (os.path.dirname(includer), root):
            candidate = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(candidate):
                return candidate
        return None  # generated or outside the project: not ours to follow

    reach = {}  # header -> whether it reads the full header (filled as headers are walked)

    def reads_full(source):
        stack = [source]
        visited = {source}
        while stack:
            path = stack.pop()
            if reach.get(path):
                return True
            full, quoted = includes(path)
            if full:
                return True
            for name in quoted:
                header = resolve(path, name)
                if header is not None and header not in visited:
                    visited.add(header)
                    stack.append(header)
        # Nothing this source reads reaches the header, so neither does any header it reads.
        for path in visited:
            reach[path] = False
        return False

    found = [source for source in sources if reads_full(source)]

    # Only the files read this run, so that a deleted file leaves the cache.
    kept = {path: cache[path] for path in sorted(seen)}
    if kept != loaded:
        temporary = cache_path + ".tmp"
        with open(temporary, "w", encoding="utf-8") as f:
            json.dump(kept, f, separators=(",", ":"))
        os.replace(temporary, cache_path)
    sys.stdout.write("".join(source + "\n" for source in found))


if __name__ == "__main__":
    main()
