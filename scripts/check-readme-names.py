#!/usr/bin/env python3
"""Every path, program and catalogue command a README names between backticks exists.

Usage: check-readme-names.py REPOSITORY-ROOT

A README is README.md at the root or in any folder (build folders left out). Between backticks:
- a path (it holds a "/", or it is a bare file name with a source extension) is looked up beside
  the README, then from the root, then as the end of any path of the tree (a README names files of
  the folders it speaks of: `handlers.hpp` of each module); "<name>" placeholders and "*" match any
  characters, and the path must then match at least one file; paths under build/ (made by the
  tests) and absolute paths (the system's) are not looked up;
- a program (tools/quorvel-run, OmbriskLocal) that is no file is a CMake executable target of that
  name, in its folder's CMakeLists.txt or anywhere when no folder is given;
- a catalogue command id ("file.open", "ui.backstage") is a quoted string of the engine's or the
  window's sources;
- a command line (`./run.sh book.xlsx`) is checked by its first word.
The indented command lines of a README (four spaces, then "./") count as well.
Prints each name that is missing, and exits 1 when there is one.
"""

import fnmatch
import os
import re
import sys

SOURCE_EXTENSIONS = (".cpp", ".hpp", ".inc", ".py", ".sh", ".md", ".txt", ".cmake", ".png", ".jsonl")
COMMAND_ID = re.compile(r"^[a-z][a-zA-Z]*\.[a-z][a-zA-Z0-9]*$")
PATH_CHARS = re.compile(r"^[A-Za-z0-9_.\-/<>*+]+$")
SKIPPED_FOLDERS = {"build", ".git", "node_modules"}


def readmes(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_FOLDERS and not d.startswith("build"))
        if "README.md" in files:
            yield os.path.join(folder, "README.md")


def spans(text):
    text = re.sub(r"```.*?```", "", text, flags=re.S)  # code blocks show code, not names
    for match in re.finditer(r"`([^`\n]+)`", text):
        yield match.group(1).strip()
    for match in re.finditer(r"^    (\./\S+)", text, flags=re.M):
        yield match.group(1)


class Tree:
    def __init__(self, root):
        self.root = root
        self.files = []
        for folder, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if d not in SKIPPED_FOLDERS and not d.startswith("build")]
            rel = os.path.relpath(folder, root)
            for name in names + dirs:
                self.files.append(os.path.normpath(os.path.join(rel, name)))
        self._targets = None
        self._quoted = None

    def matches(self, pattern):
        return any(fnmatch.fnmatchcase(f, pattern) for f in self.files)

    def targets(self):
        """Executable target names by the folder of their CMakeLists.txt."""
        if self._targets is None:
            self._targets = []
            for f in self.files:
                if os.path.basename(f) != "CMakeLists.txt":
                    continue
                with open(os.path.join(self.root, f), encoding="utf-8") as handle:
                    for name in re.findall(r"add_executable\(\s*([A-Za-z0-9_\-]+)", handle.read()):
                        self._targets.append((os.path.dirname(f), name))
        return self._targets

    def quoted_strings(self):
        if self._quoted is None:
            self._quoted = set()
            for f in self.files:
                if not f.endswith(".cpp") or not (f.startswith("engine") or f.startswith("ui")):
                    continue
                with open(os.path.join(self.root, f), encoding="utf-8", errors="replace") as handle:
                    self._quoted.update(re.findall(r'"([a-z][a-zA-Z]*\.[a-z][a-zA-Z0-9]*)"', handle.read()))
        return self._quoted


def path_exists(tree, readme_dir, name):
    name = name.rstrip("/")
    if name.startswith("./"):
        name = name[2:]
    pattern = re.sub(r"<[^>]*>", "*", name)
    for base in (readme_dir, ""):
        candidate = os.path.normpath(os.path.join(base, pattern))
        if "*" in candidate:
            if tree.matches(candidate):
                return True
        elif os.path.exists(os.path.join(tree.root, candidate)):
            return True
    # A name given from a folder the README speaks of (`handlers.hpp` of a module, `tests/` of every
    # library): some file or folder of the tree ends with it.
    suffix = "/" + os.path.normpath(pattern)
    if any(fnmatch.fnmatchcase("/" + f, "*" + suffix) for f in tree.files):
        return True
    folder, program = os.path.split(name)
    for target_folder, target in tree.targets():
        if target == program and (not folder or target_folder == os.path.normpath(folder)):
            return True
    return False


def check_span(tree, readme_dir, span):
    """The name a span stands for when it is missing, else None."""
    first = span.split()[0] if span.split() else span
    if COMMAND_ID.match(first) and not first.endswith((".json", ".xml") + SOURCE_EXTENSIONS):
        return None if first in tree.quoted_strings() else first
    if not PATH_CHARS.match(first) or first.startswith(("/", "build/", "-")):
        return None
    looks_like_path = "/" in first or first.endswith(SOURCE_EXTENSIONS)
    if not looks_like_path:
        if any(target == first for _, target in tree.targets()):
            return None
        return None
    return None if path_exists(tree, readme_dir, first) else first


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    tree = Tree(root)
    missing = 0
    checked = 0
    for readme in readmes(root):
        readme_dir = os.path.relpath(os.path.dirname(readme), root)
        with open(readme, encoding="utf-8") as handle:
            text = handle.read()
        for span in spans(text):
            checked += 1
            name = check_span(tree, readme_dir, span)
            if name is not None:
                print(f"{os.path.relpath(readme, root)}: `{span}` names {name}, which does not exist")
                missing += 1
    print(f"{checked} names checked, {missing} missing")
    sys.exit(1 if missing else 0)


if __name__ == "__main__":
    main()
