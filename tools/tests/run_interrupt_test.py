#!/usr/bin/env python3
"""An interrupt stops a script quorvel-run is running after its current step, and the runner goes on.

Feeds quorvel-run on a pipe a script of 100,000 cell.set steps, starts it, sends SIGINT a second later
(a run of that many steps takes longer than that), and reads: the run's line names the step it stopped
after, the steps before it stay (A1 holds the last value written there), one undo takes the run back,
and the runner answers the next line. An interrupt while no script runs ends the runner as usual.

Usage: run_interrupt_test.py QUORVEL_RUN
"""

import json
import re
import signal
import subprocess
import sys
import time

STEPS = 100_000


def send(proc, command, params):
    proc.stdin.write(json.dumps({"id": command, "params": params}) + "\n")
    proc.stdin.flush()


def answer(proc):
    return json.loads(proc.stdout.readline())


def main(runner):
    proc = subprocess.Popen([runner], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    steps = [{"command": "cell.set", "params": {"cell": f"A{i % 100 + 1}", "input": str(i)}} for i in range(STEPS)]
    send(proc, "automate.newScript", {"name": "long", "commands": steps})
    assert answer(proc) == {"name": "long"}
    send(proc, "automate.runScript", {"name": "long"})
    time.sleep(1)
    proc.send_signal(signal.SIGINT)
    stopped = answer(proc)
    match = re.fullmatch(r"The script was stopped after step (\d+) of 100000\.", stopped.get("error", ""))
    assert match, stopped
    done = int(match.group(1))
    assert 0 < done < STEPS, done
    send(proc, "cell.get", {"cell": "A1"})
    assert answer(proc)["input"] == str((done - 1) // 100 * 100), done
    send(proc, "edit.undo", {})
    answer(proc)
    send(proc, "cell.get", {"cell": "A1"})
    assert answer(proc)["input"] in ("", None)
    # Waiting for its next line, the runner ends on an interrupt.
    proc.send_signal(signal.SIGINT)
    assert proc.wait(timeout=30) == -signal.SIGINT
    print(f"stopped after step {done} of {STEPS}: 1 passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1])
