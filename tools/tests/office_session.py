"""What the peer tests of this folder share: their folder, their quorvel-run scripts, LibreOffice
(driven over UNO or run to convert a file) and openpyxl's reading of what was saved.

A peer test is `/usr/bin/python3 NAME_peers_test.py QUORVEL_RUN [...]` (the python3 that has uno); it
exits 0 when every check holds, 1 with one line a fault, 77 (SKIP) when a peer it needs is missing.
Its shape:

    import office_session as session
    from office_session import cmd

    SCRIPT = [cmd("cell.set", cell="A1", input="2"), cmd("file.saveAs", path="saved.xlsx")]

    def main(work):
        answers = session.run_script(sys.argv[1], work, SCRIPT)
        problems = session.command_failures(SCRIPT, answers)
        ws = session.read_sheet(os.path.join(work, "saved.xlsx"))
        ...
        with session.Office(work, "name_peers") as office:
            doc = office.open(os.path.join(work, "saved.xlsx"))
            ...
        pdf = session.convert(work, "pdf", ["saved.xlsx"], "lo")[0]
        ...
        return session.report(problems)

    if __name__ == "__main__":
        sys.exit(session.run_test(main, "name_peers_", programs=["soffice"], modules=["openpyxl", "uno"]))

The calls:
- `SKIP`, `cmd(id, **params)`: the skipped status; one script line as a dict.
- `PeerError`: a set-up that failed (raised by the calls below, or by a test): the test fails with
  its message.
- `missing(programs, modules)`: "X missing" for the first program not on PATH or module that does not
  import, else None.
- `work_folder(prefix, keep_if=None)`: a fresh folder, removed at the end unless QUORVEL_KEEP_PEERS is
  set or `keep_if()` answers true then (the kept folder is named on the output); run_test makes one.
- `run_script(runner, work, lines, name="s.jsonl", strict=False, timeout=600)`: writes the script in
  `work`, runs quorvel-run on it there and gives its answers, one a command (the effect lines that
  follow an answer are left out). A run that fails, or answers another number of lines than it was
  given commands, raises PeerError; with strict=True so does the first command that answers an error.
- `command_failures(lines, answers, bare=False, ignore=())`: "command failed: ..." for each answer
  that is an error (with bare=True only an answer that holds nothing but the error: some commands
  answer an error beside their result), leaving out the commands whose id is in `ignore`.
- `Office(work, name, wait=120)`: `with` it, a LibreOffice of the test's own (its profile in a folder
  of `work`, its UNO pipe named after `name` and the process): `.open(path)` gives the document
  opened without a window (closed with `doc.close(True)`, or at the end), `.props(Name=value, ...)`
  the UNO property values, `.store(doc, path, filter_name)` saves a copy, `.ctx` and `.desktop` its
  component context and desktop. At the end of the `with`, however it ends, the documents are
  closed, the office is ended (killed, with every process it started, if it does not end) and its
  profile removed. An office that does not start or answer, or a document it cannot open, raises
  PeerError and leaves no process behind.
- `filter_conditions(doc)`: the (field, text) of each condition of every database range's filter of
  a document LibreOffice opened, in its order (a table's or a sheet's filter is one of those ranges).
- `convert(work, fmt, sources, outdir, infilter=None, recalc=False, home=None, check=True,
  timeout=300)`: `soffice --headless --convert-to fmt` of the sources (paths, relative ones in
  `work`) into `outdir` (made when missing; relative in `work`), with a profile in `work`; gives the
  paths of the files it is to write. `infilter` is the import filter of text sources; `recalc=True`
  recalculates every OOXML file on load (so the values are LibreOffice's own, not the cached ones);
  `home` is the HOME it runs with. With check=False a failed conversion is left for the caller to
  find (no file); a conversion that does not end within `timeout` is killed with its processes.
- `read_book(path, data_only=False)`, `read_sheet(path, sheet=None, data_only=False)`: openpyxl's
  workbook, or its sheet (by name or index; the active one when None); a file that is not there
  raises PeerError naming it.
- `ods_chart(ods)`: the content.xml of the first embedded object (a chart) of an .ods LibreOffice
  wrote, as text, or None.
- `pdf_page(pdf, prefix)`, `read_ppm(path)`: the first page of a PDF at 72 dpi (pdftoppm) as a .ppm
  file, or None; a .ppm file's (width, height, RGB bytes).
- `report(problems)`: prints the problems, one a line, then "ok" or their number; gives the status.
- `run_test(main, prefix=None, programs=(), modules=(), keep_if=None)`: SKIP, with a line naming it,
  when a program or module is missing; else main(work) in a fresh `work_folder(prefix)` (main() when
  prefix is None), the folder kept when `keep_if(status)` answers true. Gives main's status; a
  PeerError is printed as the test's failure (status 1).
- `start_office(work, name)`, `load_hidden(desktop, path)`: the older calls, kept for tests written
  against them; a new test uses Office.

`python3 office_session.py --self-test` checks, with stand-ins for soffice, that an office that ends
at once, or never answers, fails with a clear message and leaves no process and no folder behind.
"""

import contextlib
import importlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

SKIP = 77


class PeerError(Exception):
    """A set-up that failed: the test fails with this message."""


def cmd(id_, **params):
    return {"id": id_, "params": params}


def missing(programs=(), modules=()):
    for program in programs:
        if shutil.which(program) is None:
            return "%s missing" % program
    for module in modules:
        try:
            importlib.import_module(module)
        except ImportError:
            return "%s missing" % module
    return None


@contextlib.contextmanager
def work_folder(prefix, keep_if=None):
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        yield work
    finally:
        if os.environ.get("QUORVEL_KEEP_PEERS") or (keep_if is not None and keep_if()):
            print("kept in", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


def run_script(runner, work, lines, name="s.jsonl", strict=False, timeout=600):
    path = os.path.join(work, name)
    with open(path, "w", encoding="utf-8") as f:
        for line in lines:
            f.write(json.dumps(line) + "\n")
    try:
        run = subprocess.run([runner, path], cwd=work, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise PeerError("%s: quorvel-run did not end within %d s" % (name, timeout)) from None
    if run.returncode != 0:
        raise PeerError("%s: quorvel-run ended with status %d: %s" % (name, run.returncode, run.stderr[-2000:]))
    answers = []
    for raw in run.stdout.splitlines():
        if not raw.strip():
            continue
        answer = json.loads(raw)
        if isinstance(answer, dict) and "effect" in answer:
            continue
        answers.append(answer)
    if len(answers) != len(lines):
        raise PeerError("%s: %d answers for %d commands: %s" % (name, len(answers), len(lines), run.stderr[-2000:]))
    if strict:
        failed = command_failures(lines, answers)
        if failed:
            raise PeerError("%s: %s" % (name, failed[0]))
    return answers


def command_failures(lines, answers, bare=False, ignore=()):
    out = []
    for line, answer in zip(lines, answers):
        if not isinstance(answer, dict) or "error" not in answer or line.get("id") in ignore:
            continue
        if bare and len(answer) != 1:
            continue
        out.append("command failed: %s %s" % (json.dumps(line)[:300], answer))
    return out


def _end_group(proc, wait):
    """Waits `wait` seconds for the process to end, then kills it and every process of its group."""
    try:
        proc.wait(timeout=wait)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    proc.wait()


class Office:
    def __init__(self, work, name, wait=120):
        self.work, self.name, self.wait = work, name, wait
        self.profile = os.path.join(work, "lo-uno-profile-%s" % name)
        self.proc = self.ctx = self.desktop = None
        self.documents = []

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self._end()
            raise
        return self

    def __exit__(self, *_):
        self._end()
        return False

    def _start(self):
        import uno
        pipe = "quorvel_%s_%d" % (self.name, os.getpid())
        try:
            self.proc = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + self.profile, "--headless",
                                          "--invisible", "--norestore", "--nologo", "--accept=pipe,name=%s;urp;" % pipe],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        except OSError as e:
            raise PeerError("LibreOffice did not start: %s" % e) from None
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.time() + self.wait
        while True:
            try:
                self.ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception as e:  # noqa: BLE001 - the office is not listening yet
                status = self.proc.poll()
                if status is not None:
                    raise PeerError("LibreOffice did not start: soffice ended with status %d before it answered on "
                                    "its pipe" % status) from None
                if time.time() > deadline:
                    raise PeerError("LibreOffice did not start: no answer on its pipe within %d s (%s)"
                                    % (self.wait, e)) from None
                time.sleep(0.5)
        self.desktop = self.ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", self.ctx)

    def _end(self):
        for doc in self.documents:
            try:
                doc.close(True)
            except Exception:  # noqa: BLE001 - closed already, or the office is gone
                pass
        self.documents = []
        if self.desktop is not None:
            try:
                self.desktop.terminate()
            except Exception:  # noqa: BLE001 - the office ends as it answers
                pass
        if self.proc is not None:
            _end_group(self.proc, 30 if self.desktop is not None else 0)
        shutil.rmtree(self.profile, ignore_errors=True)

    def props(self, **values):
        from com.sun.star.beans import PropertyValue
        out = []
        for key, value in values.items():
            p = PropertyValue()
            p.Name, p.Value = key, value
            out.append(p)
        return tuple(out)

    def open(self, path):
        import uno
        try:
            doc = self.desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0,
                                                    self.props(Hidden=True))
        except Exception as e:  # noqa: BLE001 - UNO's exceptions carry the reason
            raise PeerError("LibreOffice could not open %s: %s" % (path, e)) from None
        if doc is None:
            raise PeerError("LibreOffice could not open %s" % path)
        self.documents.append(doc)
        return doc

    def store(self, doc, path, filter_name):
        import uno
        doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(path)), self.props(FilterName=filter_name))


def filter_conditions(doc):
    ranges = doc.DatabaseRanges
    return [(f.Field, f.StringValue) for name in ranges.ElementNames
            for f in ranges.getByName(name).getFilterDescriptor().getFilterFields()]


RECALC_SETTINGS = (
    '<?xml version="1.0" encoding="UTF-8"?>\n<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
    'xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    '<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" '
    'oor:op="fuse"><value>0</value></prop></item></oor:items>\n')


def convert(work, fmt, sources, outdir, infilter=None, recalc=False, home=None, check=True, timeout=300):
    profile = os.path.join(work, "lo-profile-recalc" if recalc else "lo-profile")
    if recalc:
        settings = os.path.join(profile, "user", "registrymodifications.xcu")
        if not os.path.exists(settings):
            os.makedirs(os.path.dirname(settings), exist_ok=True)
            with open(settings, "w") as f:
                f.write(RECALC_SETTINGS)
    outdir = os.path.join(work, outdir)
    os.makedirs(outdir, exist_ok=True)
    sources = [os.path.join(work, s) for s in sources]
    args = ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore"]
    if infilter:
        args.append("--infilter=" + infilter)
    args += ["--convert-to", fmt, "--outdir", outdir] + sources
    env = dict(os.environ, HOME=home) if home else None
    proc = subprocess.Popen(args, cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True)
    try:
        output, _ = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        _end_group(proc, 0)
        raise PeerError("LibreOffice did not convert %s to %s within %d s" % (sources, fmt, timeout)) from None
    _end_group(proc, 0)  # the processes it left, if any
    if check and proc.returncode != 0:
        raise PeerError("LibreOffice's conversion of %s to %s ended with status %d: %s"
                        % (sources, fmt, proc.returncode, output.decode("utf-8", "replace")[-2000:]))
    ext = fmt.split(":", 1)[0]
    return [os.path.join(outdir, os.path.splitext(os.path.basename(s))[0] + "." + ext) for s in sources]


def read_book(path, data_only=False):
    import openpyxl
    if not os.path.exists(path):
        raise PeerError("%s was not written" % path)
    return openpyxl.load_workbook(path, data_only=data_only)


def read_sheet(path, sheet=None, data_only=False):
    book = read_book(path, data_only)
    if sheet is None:
        return book.active
    return book.worksheets[sheet] if isinstance(sheet, int) else book[sheet]


def ods_chart(ods):
    with zipfile.ZipFile(ods) as z:
        names = sorted(n for n in z.namelist() if re.match(r"Object \d+/content\.xml$", n))
        return z.read(names[0]).decode("utf-8") if names else None


def pdf_page(pdf, prefix):
    subprocess.run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", pdf, prefix], capture_output=True, check=True,
                   timeout=120)
    folder, stem = os.path.split(prefix)
    pages = sorted(p for p in os.listdir(folder) if p.startswith(stem) and p.endswith(".ppm"))
    return os.path.join(folder, pages[0]) if pages else None


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # P6 header: magic, width, height, maxval, each followed by white space.
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def start_office(work, name):
    """The older call, for tests written against it (prefer `with Office(...)`): the office started
    as Office starts it, as (process, component context, desktop); the caller ends it (its desktop's
    terminate(), then waits for the process) and removes `work`."""
    office = Office(work, name).__enter__()
    return office.proc, office.ctx, office.desktop


def load_hidden(desktop, path):
    """The older call beside start_office: the document at `path` opened without a window."""
    import uno
    hidden = uno.createUnoStruct("com.sun.star.beans.PropertyValue")
    hidden.Name, hidden.Value = "Hidden", True
    return desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0, (hidden,))


def report(problems):
    for problem in problems:
        print(problem)
    print("ok" if not problems else "%d problems" % len(problems))
    return 1 if problems else 0


def run_test(main, prefix=None, programs=(), modules=(), keep_if=None):
    message = missing(programs, modules)
    if message:
        print(message)
        return SKIP
    status = None
    try:
        if prefix is None:
            status = main()
        else:
            with work_folder(prefix, keep_if=None if keep_if is None else lambda: keep_if(status)) as work:
                status = main(work)
    except PeerError as e:
        print("FAIL:", e)
        status = 1
    return status


def _still_there(pid):
    """Whether the process runs after two seconds (a killed orphan takes a moment to be reaped)."""
    for _ in range(20):
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return False  # ended, not reaped yet
        except FileNotFoundError:
            return False
        time.sleep(0.1)
    return True


def _self_test():
    """Stand-ins for soffice on PATH: one that ends at once, one that never answers and starts a child
    of its own. Each must fail with its message and leave no process and no profile behind."""
    if missing(modules=["uno"]):
        print("uno missing")
        return SKIP
    faults = []
    with work_folder("office_session_") as work:
        bin_dir = os.path.join(work, "bin")
        os.makedirs(bin_dir)
        fake = os.path.join(bin_dir, "soffice")
        pids = os.path.join(work, "pids")
        old_path = os.environ["PATH"]
        os.environ["PATH"] = bin_dir + os.pathsep + old_path
        try:
            for case, body, expected in (
                    ("ends", "exit 3\n", "soffice ended with status 3"),
                    ("silent", "sleep 600 & echo $! >> '%s'\necho $$ >> '%s'\nwait\n" % (pids, pids), "no answer")):
                with open(fake, "w") as f:
                    # Makes its profile folder, as soffice does, from -env:UserInstallation=file://PATH.
                    f.write("#!/bin/sh\nmkdir -p \"${1#-env:UserInstallation=file://}\"\n" + body)
                os.chmod(fake, 0o755)
                office = Office(work, "self_test_" + case, wait=3)
                try:
                    with office:
                        faults.append("%s: the office started" % case)
                except PeerError as e:
                    if expected not in str(e):
                        faults.append("%s: says %r, not %r" % (case, str(e), expected))
                if os.path.exists(office.profile):
                    faults.append("%s: the profile %s is left" % (case, office.profile))
            # The same for a conversion that never ends.
            try:
                convert(work, "pdf", ["none.xlsx"], "out", timeout=3)
                faults.append("convert: a conversion that never ends passed")
            except PeerError as e:
                if "within 3 s" not in str(e):
                    faults.append("convert: says %r" % str(e))
        finally:
            os.environ["PATH"] = old_path
        with open(pids) as f:
            for pid in f.read().split():
                if _still_there(int(pid)):
                    faults.append("process %s is left running" % pid)
    for fault in faults:
        print(fault)
    print("ok" if not faults else "%d faults" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(_self_test())
    print("usage: office_session.py --self-test")
    sys.exit(2)
