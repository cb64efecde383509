#!/usr/bin/env python3
"""An interrupt stops a script quorvel-run is running after its current step, and the runner goes on.

Feeds quorvel-run on a pipe a script of 100,000 cell.set steps over cells that 400 formulas add up, so
that every step recalculates them and the run takes many seconds on any build. It sends SIGINT once the
run has begun: the runner has read the run's line (its read count in /proc passes the line) and has
then worked a further 50 ms of processor time, which no build spends on reading one short line. It then
reads: the run's line names the step it stopped after, the steps before it stay (A1 holds the last
value written there), one undo takes the run back, and the runner answers the next line. An interrupt
while no script runs ends the runner as usual.

Usage: run_interrupt_test.py QUORVEL_RUN
"""

import json
import os
import re
import signal
import subprocess
import sys
import time

STEPS = 100_000
FORMULAS = 400
BEGUN_CPU_SECONDS = 0.05


def send(proc, command, params):
    line = json.dumps({"id": command, "params": params}) + "\n"
    proc.stdin.write(line)
    proc.stdin.flush()
    return len(line.encode())


def answer(proc):
    return json.loads(proc.stdout.readline())


def bytes_read(pid):
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    raise AssertionError("no rchar in /proc/PID/io")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the line; fields[0] here is field 3 (the state).
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_until(test, what):
    # Polls a condition of the runner's own progress (no clock decides the outcome); the bound only
    # keeps a broken runner from hanging the test.
    for _ in range(600_000):
        if test():
            return
        time.sleep(0.0005)
    raise AssertionError(f"the runner never {what}")


def main(runner):
    proc = subprocess.Popen([runner], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    for row in range(1, FORMULAS + 1):
        send(proc, "cell.set", {"cell": f"B{row}", "input": f"=SUM($A$1:$A$100)+{row}"})
        assert "error" not in answer(proc)
    steps = [{"command": "cell.set", "params": {"cell": f"A{i % 100 + 1}", "input": str(i)}} for i in range(STEPS)]
    send(proc, "automate.newScript", {"name": "long", "commands": steps})
    assert answer(proc) == {"name": "long"}
    read_before = bytes_read(proc.pid)
    line_length = send(proc, "automate.runScript", {"name": "long"})
    wait_until(lambda: bytes_read(proc.pid) >= read_before + line_length, "read the run's line")
    cpu_at_read = cpu_seconds(proc.pid)
    wait_until(lambda: cpu_seconds(proc.pid) >= cpu_at_read + BEGUN_CPU_SECONDS, "began the run")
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
