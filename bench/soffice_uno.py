"""Shared by the side-by-side scripts that drive LibreOffice through python3-uno: imported, not run.

  start(work, pin, name)  starts a headless instance with its profile in `work` (on the cores `pin`,
                          a taskset prefix, names the pipe after `name`) and gives (process, desktop)
  stop(desktop, process)  ends it
  prop(name, value)       a PropertyValue
  peak_of(pid)            the largest peak resident memory of `pid` and the processes below it, MiB
"""
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def start(work, pin, name, poll=0.5):
    pipe = "%s_%d" % (name, os.getpid())
    process = subprocess.Popen(pin + ["soffice", "-env:UserInstallation=file://" + work + "/lo-profile", "--headless",
                                      "--invisible", "--norestore", "--accept=pipe,name=%s;urp;" % pipe],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(int(120 / poll)):
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except Exception:
            time.sleep(poll)
    else:
        sys.exit("LibreOffice did not answer")
    return process, ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)


def stop(desktop, process):
    try:
        desktop.terminate()
    except Exception:
        pass
    process.wait(timeout=60)


def peak_of(pid):
    """The largest peak resident memory among `pid` and the processes below it (soffice.bin runs
    under a launcher), in MiB."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    family, grew = {pid}, True
    while grew:
        more = {p for p, parent in parents.items() if parent in family} - family
        grew = bool(more)
        family |= more
    peak = 0.0
    for p in family:
        try:
            with open("/proc/%d/status" % p) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]) / 1024.0)
        except OSError:
            pass
    return peak
