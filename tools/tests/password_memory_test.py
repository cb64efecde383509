#!/usr/bin/env python3
"""After an encrypted open, no copy of the password is left in quorvel-run's memory.

Runs quorvel-run with its input on a pipe, opens the encrypted fixture with a wrong password and then
with the right one (each typed with escapes too), and while the runner waits for its next line reads
every writable mapping of its memory, looking for the passwords as UTF-8 and as UTF-16LE (the form the
key derivation hashes).

Usage: password_memory_test.py QUORVEL_RUN FIXTURES_DIR
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile


def writable_memory(pid):
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", 0) as mem:
        for line in maps:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            if "w" not in fields[1] or (len(fields) > 5 and fields[5] in ("[vvar]", "[vsyscall]")):
                continue
            # The sanitizer's shadow and reserved spaces are huge and hold no program data.
            if end - start > (1 << 36):
                continue
            try:
                mem.seek(start)
                yield mem.read(end - start)
            except (OSError, ValueError, OverflowError):
                continue


def copies(pid, secret):
    forms = [secret.encode("utf-8"), secret.encode("utf-16-le")]
    found = 0
    for chunk in writable_memory(pid):
        for form in forms:
            at = chunk.find(form)
            while at >= 0:
                # The OpenSSL configuration read at start names a `secret` key ("secret = ...",
                # "$insta::secret"): the word as a key of that file is no copy of the password.
                after = chunk[at + len(form):at + len(form) + 3]
                before = chunk[max(0, at - 2):at]
                if after != b" = " and before != b"::":
                    found += 1
                at = chunk.find(form, at + 1)
    return found


def main():
    runner, fixtures = sys.argv[1], sys.argv[2]
    if not os.path.exists(f"/proc/{os.getpid()}/mem"):
        print("no /proc memory files here")
        return 77
    work = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(fixtures, "file_octool_agile.xlsx"), os.path.join(work, "locked.xlsx"))
        env = dict(os.environ, QUORVEL_LOCAL_PROFILE_DIR=os.path.join(work, "profile"))
        child = subprocess.Popen([runner], cwd=work, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            def ask(line):
                child.stdin.write((line + "\n").encode())
                child.stdin.flush()
                return json.loads(child.stdout.readline())

            wrong = "Wr0ng-Pa55-q7Zx"
            # The wrong one written with escapes, as a JSON writer may send it.
            answer = ask('{"id": "file.open", "params": {"path": "locked.xlsx", "password": "Wr0ng-Pa55\\u002dq7Zx"}}')
            assert "incorrect" in answer.get("error", ""), answer
            answer = ask(json.dumps({"id": "file.open", "params": {"path": "locked.xlsx", "password": "secret"}}))
            assert "error" not in answer, answer
            # One more command, so that the stack of the open is used again.
            ask(json.dumps({"id": "cell.get", "params": {"cell": "A1"}}))
            failures = []
            for secret in (wrong, "secret"):
                n = copies(child.pid, secret)
                if n:
                    failures.append(f"{n} copies of {secret!r} in the runner's memory")
            if failures:
                print("\n".join(failures))
                return 1
        finally:
            child.stdin.close()
            child.wait(timeout=120)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
