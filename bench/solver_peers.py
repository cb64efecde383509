#!/usr/bin/python3
"""The Solver benchmark's models for the peers: the same data as bench/bench_solver.cpp (one 64-bit LCG,
seed 12345), solved by LibreOffice's linear solvers through UNO and by glpsol and cbc from CPLEX LP
files. Prints one JSON line per model and peer: {"model", "peer", "ms", "objective"}.

usage: solver_peers.py WORKDIR MODEL... [--peers soffice,glpsol,cbc] [--rounds N]
"""

import json
import os
import re
import subprocess
import sys
import time


class Lcg:
    def __init__(self):
        self.x = 12345

    def next(self):
        self.x = (self.x * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return self.x >> 33


def col(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def at(row, c):
    return "%s%d" % (col(c), row + 1)


class Model:
    """A linear model in both forms: sheet cells (row, col) -> number or formula text, and algebra."""

    def __init__(self, name):
        self.name = name
        self.cells = {}
        self.variables = []  # (row, col)
        self.objective = None  # (row, col)
        self.maximize = True
        self.constraints = []  # ((row, col), op "<=" | ">=" | "=", number or (row, col))
        self.c = []
        self.rows = []  # (coefficients dict var -> a, op, rhs)
        self.integer = False
        self.upper = None  # per-variable upper bound or None


def full_size():
    n, m = 200, 1000
    md = Model("fullSize")
    rng = Lcg()
    md.variables = [(0, 1 + j) for j in range(n)]
    vars_ref = "$B$1:$%s$1" % col(n)
    for i in range(m):
        coef = {}
        for j in range(n):
            a = 1 + rng.next() % 9
            md.cells[(i + 1, j + 1)] = a
            coef[j] = a
        md.cells[(i + 1, n + 1)] = "=SUMPRODUCT(%s,B%d:%s)" % (vars_ref, i + 2, at(i + 1, n))
        b = 1000 + rng.next() % 1000
        md.cells[(i + 1, n + 2)] = b
        md.constraints.append(((i + 1, n + 1), "<=", (i + 1, n + 2)))
        md.rows.append((coef, "<=", b))
    for j in range(n):
        cj = 1 + rng.next() % 20
        md.cells[(m + 1, j + 1)] = cj
        md.c.append(cj)
    md.cells[(0, 0)] = "=SUMPRODUCT(%s,B%d:%s)" % (vars_ref, m + 2, at(m + 1, n))
    md.objective = (0, 0)
    return md


def transport():
    md = Model("transport")
    rng = Lcg()
    cost = [[0] * 20 for _ in range(10)]
    for i in range(10):
        for j in range(20):
            cost[i][j] = 1 + rng.next() % 20
            md.cells[(13 + i, 1 + j)] = cost[i][j]
    md.variables = [(1 + i, 1 + j) for i in range(10) for j in range(20)]
    index = {(i, j): i * 20 + j for i in range(10) for j in range(20)}
    for i in range(10):
        md.cells[(1 + i, 21)] = "=SUM(B%d:U%d)" % (i + 2, i + 2)
        s = 150 + rng.next() % 100
        md.cells[(1 + i, 22)] = s
        md.constraints.append(((1 + i, 21), "<=", (1 + i, 22)))
        md.rows.append(({index[(i, j)]: 1 for j in range(20)}, "<=", s))
    for j in range(20):
        md.cells[(11, 1 + j)] = "=SUM(%s2:%s11)" % (col(1 + j), col(1 + j))
        d = 20 + rng.next() % 40
        md.cells[(12, 1 + j)] = d
        md.constraints.append(((11, 1 + j), ">=", (12, 1 + j)))
        md.rows.append(({index[(i, j)]: 1 for i in range(10)}, ">=", d))
    md.cells[(0, 0)] = "=SUMPRODUCT(B2:U11,B14:U23)"
    md.objective = (0, 0)
    md.maximize = False
    md.c = [cost[i][j] for i in range(10) for j in range(20)]
    return md


def assignment():
    md = Model("assignment")
    rng = Lcg()
    cost = [[0] * 14 for _ in range(14)]
    for i in range(14):
        for j in range(14):
            cost[i][j] = 1 + rng.next() % 100
            md.cells[(17 + i, 1 + j)] = cost[i][j]
    md.variables = [(1 + i, 1 + j) for i in range(14) for j in range(14)]
    for i in range(14):
        md.cells[(1 + i, 15)] = "=SUM(B%d:O%d)" % (i + 2, i + 2)
        md.constraints.append(((1 + i, 15), "=", 1))
        md.rows.append(({i * 14 + j: 1 for j in range(14)}, "=", 1))
    for j in range(14):
        md.cells[(15, 1 + j)] = "=SUM(%s2:%s15)" % (col(1 + j), col(1 + j))
        md.constraints.append(((15, 1 + j), "=", 1))
        md.rows.append(({i * 14 + j: 1 for i in range(14)}, "=", 1))
    md.cells[(0, 0)] = "=SUMPRODUCT(B2:O15,B18:O31)"
    md.objective = (0, 0)
    md.maximize = False
    md.c = [cost[i][j] for i in range(14) for j in range(14)]
    return md


def cube():
    md = Model("cube10")
    md.variables = [(i, 1) for i in range(10)]
    objective = "=0"
    for i in range(1, 11):
        objective += "+%d*B%d" % (1 << (10 - i), i)
        row = "=B%d" % i
        coef = {i - 1: 1}
        for j in range(1, i):
            row += "+%d*B%d" % (1 << (i - j + 1), j)
            coef[j - 1] = 1 << (i - j + 1)
        md.cells[(i - 1, 2)] = row
        md.constraints.append(((i - 1, 2), "<=", 5 ** i))
        md.rows.append((coef, "<=", 5 ** i))
    md.cells[(0, 3)] = objective
    md.objective = (0, 3)
    md.c = [1 << (10 - i) for i in range(1, 11)]
    return md


MODELS = {"fullSize": full_size, "transport": transport, "assignment": assignment, "cube10": cube}


def lp_file(md, path):
    with open(path, "w") as f:
        f.write("Maximize\n" if md.maximize else "Minimize\n")
        f.write(" obj: " + " + ".join("%s x%d" % (repr(float(c)), j) for j, c in enumerate(md.c)) + "\n")
        f.write("Subject To\n")
        for k, (coef, op, rhs) in enumerate(md.rows):
            terms = " + ".join("%s x%d" % (repr(float(a)), j) for j, a in sorted(coef.items()))
            f.write(" c%d: %s %s %s\n" % (k, terms, op, repr(float(rhs))))
        f.write("End\n")


def time_glpsol(md, work):
    lp = os.path.join(work, md.name + ".lp")
    out = os.path.join(work, md.name + ".glpk.txt")
    lp_file(md, lp)
    started = time.perf_counter()
    subprocess.run(["glpsol", "--lp", lp, "-o", out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    ms = (time.perf_counter() - started) * 1000
    with open(out) as f:
        text = f.read()
    m = re.search(r"Objective:\s+obj = ([-+0-9.eE]+)", text)
    return ms, float(m.group(1)) if m else None


def time_cbc(md, work):
    lp = os.path.join(work, md.name + ".lp")
    out = os.path.join(work, md.name + ".cbc.txt")
    lp_file(md, lp)
    started = time.perf_counter()
    subprocess.run(["cbc", lp, "solve", "solu", out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    ms = (time.perf_counter() - started) * 1000
    with open(out) as f:
        first = f.readline()
    m = re.search(r"objective value\s+([-+0-9.eE]+)", first)
    return ms, float(m.group(1)) if m else None


class Office:
    def __init__(self, work):
        import uno  # noqa: F401  (python3-uno)
        self.uno = __import__("uno")
        self.pipe = "solverbench%d" % os.getpid()
        self.proc = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore",
                                      "-env:UserInstallation=file://" + work + "/profile",
                                      "--accept=pipe,name=%s;urp;" % self.pipe],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = self.uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(240):
            try:
                self.ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                break
            except Exception:
                time.sleep(0.5)
        self.desktop = self.ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", self.ctx)

    def solve(self, md, services):
        """The model typed into one new document, then each solver's call timed on it: [(ms, objective)]."""
        from com.sun.star.beans import PropertyValue
        from com.sun.star.table import CellAddress
        from com.sun.star.sheet import SolverConstraint
        uno = self.uno
        hidden = PropertyValue()
        hidden.Name, hidden.Value = "Hidden", True
        doc = self.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (hidden,))
        sheet = doc.Sheets.getByIndex(0)
        # Numbers go in by runs of a row (one call each), formulas one by one, without recalculating
        # after each call.
        doc.enableAutomaticCalculation(False)
        by_row = {}
        for (r, c), v in md.cells.items():
            if isinstance(v, str):
                sheet.getCellByPosition(c, r).setFormula(v.replace(",", ";"))  # the API separates arguments with ";"
            else:
                by_row.setdefault(r, {})[c] = float(v)
        for r, cols in by_row.items():
            run = []
            for c in sorted(cols) + [None]:
                if run and (c is None or c != run[-1] + 1):
                    block = sheet.getCellRangeByPosition(run[0], r, run[-1], r)
                    block.setDataArray((tuple(cols[k] for k in run),))
                    run = []
                if c is not None:
                    run.append(c)
        doc.enableAutomaticCalculation(True)
        doc.calculateAll()

        def address(rc):
            a = CellAddress()
            a.Sheet, a.Column, a.Row = 0, rc[1], rc[0]
            return a

        ops = {"<=": "LESS_EQUAL", ">=": "GREATER_EQUAL", "=": "EQUAL"}
        constraints = []
        for left, op, right in md.constraints:
            k = SolverConstraint()
            k.Left = address(left)
            k.Operator = uno.Enum("com.sun.star.sheet.SolverConstraintOperator", ops[op])
            k.Right = address(right) if isinstance(right, tuple) else float(right)
            constraints.append(k)
        results = []
        for service in services:
            try:
                results.append(self.solve_on(doc, md, service, address, constraints))
            except Exception as e:  # a solver this LibreOffice lacks
                results.append(e)
        doc.close(True)
        return results

    def solve_on(self, doc, md, service, address, constraints):
        solver = self.ctx.ServiceManager.createInstanceWithContext(service, self.ctx)
        solver.Document = doc
        solver.Objective = address(md.objective)
        solver.Variables = tuple(address(v) for v in md.variables)
        solver.Constraints = tuple(constraints)
        solver.Maximize = md.maximize
        solver.setPropertyValue("NonNegative", True)
        started = time.perf_counter()
        solver.solve()
        ms = (time.perf_counter() - started) * 1000
        # The objective from the solution (ResultValue stays 0 for these solvers).
        objective = sum(c * x for c, x in zip(md.c, solver.Solution)) if solver.Success else None
        if os.environ.get("SOLVER_PEERS_DEBUG"):
            x = solver.Solution
            for coef, op, rhs in md.rows:
                lhs = sum(a * x[j] for j, a in coef.items())
                ok = lhs <= rhs + 1e-6 if op == "<=" else lhs >= rhs - 1e-6 if op == ">=" else abs(lhs - rhs) <= 1e-6
                if not ok:
                    print("broken", op, lhs, rhs, file=sys.stderr)
            print("success", solver.Success, "min x", min(x), "result", solver.ResultValue, file=sys.stderr)
        return ms, objective

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.proc.wait(timeout=60)
        except Exception:
            self.proc.kill()


def main():
    args = sys.argv[1:]
    work = args.pop(0)
    peers = ["soffice", "glpsol", "cbc"]
    rounds = 1
    names = []
    while args:
        a = args.pop(0)
        if a == "--peers":
            peers = args.pop(0).split(",")
        elif a == "--rounds":
            rounds = int(args.pop(0))
        else:
            names.append(a)
    office = Office(work) if "soffice" in peers else None
    try:
        for name in names:
            md = MODELS[name]()
            for _ in range(rounds):
                if office:
                    services = ("com.sun.star.comp.Calc.CoinMPSolver", "com.sun.star.comp.Calc.LpsolveSolver")
                    for service, got in zip(services, office.solve(md, services)):
                        peer = service.split(".")[-1]
                        if isinstance(got, Exception):
                            print(json.dumps({"model": name, "peer": peer, "error": str(got)}), flush=True)
                            continue
                        print(json.dumps({"model": name, "peer": peer, "ms": got[0], "objective": got[1]}), flush=True)
                if "glpsol" in peers:
                    ms, obj = time_glpsol(md, work)
                    print(json.dumps({"model": name, "peer": "glpsol", "ms": ms, "objective": obj}), flush=True)
                if "cbc" in peers:
                    ms, obj = time_cbc(md, work)
                    print(json.dumps({"model": name, "peer": "cbc", "ms": ms, "objective": obj}), flush=True)
    finally:
        if office:
            office.close()


if __name__ == "__main__":
    main()
