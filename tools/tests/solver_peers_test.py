#!/usr/bin/env python3
"""The Solver's results and saved model against the peers.

quorvel-run (argument 1) solves known linear, integer and nonlinear models, saves the workbook as
.xlsx and solves the saved model again after reopening.

- openpyxl reads the saved model's hidden names local to the sheet, changes a constant and saves;
  we reopen openpyxl's file and solve the saved model again;
- LibreOffice, driven through python3-uno, solves the same models from our .xlsx with its CoinMP and
  lp_solve solvers: objectives agree to 1e-9 relative, points where the optimum is unique;
- scipy's SLSQP gives the nonlinear optima (Rosenbrock, test problem 71) that GRG Nonlinear must reach.
Exit status 77 (skipped) when a peer is missing.
"""

import os
import sys

import office_session as session
from office_session import cmd


# max 3x + 5y, x <= 4, 2y <= 12, 3x + 2y <= 18 on Sheet1; max 21x + 11y, 7x + 4y <= 13, integer, on
# "Q1" (a sheet name that reads as a cell); Rosenbrock and test problem 71 on Sheet3.
LP = dict(objective="B10", variables="B2:B3", method="simplex", constraints=["B2 <= 4", "C1 <= 12", "C2 <= 18"])
IP = dict(objective="B10", variables="B2:B3", method="simplex", constraints=["C1 <= 13", "B2:B3 int"])
ROSENBROCK = dict(objective="B10", goal="min", variables="B2:B3", nonNegative=False)
HS71 = dict(objective="E10", goal="min", variables="E2:E5",
            constraints=["F1 >= 25", "F2 = 40", "E2:E5 >= 1", "E2:E5 <= 5"])
SCRIPT = [
    cmd("cell.set", cell="B10", input="=3*B2+5*B3"), cmd("cell.set", cell="C1", input="=2*B3"),
    cmd("cell.set", cell="C2", input="=3*B2+2*B3"),
    cmd("data.solver", **LP),
    cmd("home.insertSheet", name="Q1"),
    cmd("cell.set", cell="B10", input="=21*B2+11*B3"), cmd("cell.set", cell="C1", input="=7*B2+4*B3"),
    cmd("data.solver", **IP),
    cmd("home.insertSheet", name="Sheet3"),
    cmd("cell.set", cell="B2", input="-1.2"), cmd("cell.set", cell="B3", input="1"),
    cmd("cell.set", cell="B10", input="=100*(B3-B2^2)^2+(1-B2)^2"),
    cmd("data.solver", **ROSENBROCK),
    cmd("cell.set", cell="E2", input="1"), cmd("cell.set", cell="E3", input="5"), cmd("cell.set", cell="E4", input="5"),
    cmd("cell.set", cell="E5", input="1"), cmd("cell.set", cell="E10", input="=E2*E5*(E2+E3+E4)+E4"),
    cmd("cell.set", cell="F1", input="=E2*E3*E4*E5"), cmd("cell.set", cell="F2", input="=E2^2+E3^2+E4^2+E5^2"),
    cmd("data.solver", **HS71),
    cmd("sheet.activate", sheet="Sheet1"),
    cmd("file.saveAs", path="solved.xlsx"),
]
AGAIN = [
    cmd("file.open", path="edited.xlsx"),
    cmd("sheet.activate", sheet="Sheet1"),
    cmd("data.solver", saved=True),
    cmd("sheet.activate", sheet="Q1"),
    cmd("data.solver", saved=True),
]

EXPECTED_NAMES = {
    "solver_opt": "Sheet1!$B$10", "solver_typ": "1", "solver_val": "0", "solver_adj": "Sheet1!$B$2:$B$3",
    "solver_lhs1": "Sheet1!$B$2", "solver_rel1": "1", "solver_rhs1": "4", "solver_lhs2": "Sheet1!$C$1",
    "solver_rel2": "1", "solver_rhs2": "12", "solver_lhs3": "Sheet1!$C$2", "solver_rel3": "1", "solver_rhs3": "18",
    "solver_num": "3", "solver_neg": "1", "solver_eng": "2", "solver_ver": "3",
}


def close(a, b, rel=1e-9):
    return a is not None and b is not None and abs(a - b) <= rel * max(1.0, abs(b))


def lo_solve(ctx, doc, sheet_index, objective, variables, constraints, maximize, service):
    """LibreOffice's solver on a sheet of a loaded document; constraints are (cell, op, number)."""
    import uno
    from com.sun.star.table import CellAddress
    from com.sun.star.sheet import SolverConstraint

    def address(a1):
        cell = doc.Sheets.getByIndex(sheet_index).getCellRangeByName(a1).getCellAddress()
        a = CellAddress()
        a.Sheet, a.Column, a.Row = sheet_index, cell.Column, cell.Row
        return a

    ops = {"<=": "LESS_EQUAL", ">=": "GREATER_EQUAL", "=": "EQUAL"}
    rows = []
    for left, op, right in constraints:
        if op == "int":
            continue  # integrality is the solver's option below
        k = SolverConstraint()
        k.Left = address(left)
        k.Operator = uno.Enum("com.sun.star.sheet.SolverConstraintOperator", ops[op])
        k.Right = float(right)
        rows.append(k)
    solver = ctx.ServiceManager.createInstanceWithContext(service, ctx)
    solver.Document = doc
    solver.Objective = address(objective)
    solver.Variables = tuple(address(v) for v in variables)
    solver.Constraints = tuple(rows)
    solver.Maximize = maximize
    solver.setPropertyValue("NonNegative", True)
    if any(op == "int" for _, op, _ in constraints):
        # LibreOffice's linear solvers take integrality from their "assume integer variables" option.
        solver.setPropertyValue("Integer", True)
    solver.solve()
    return solver.Success, list(solver.Solution)


def main(work):
    runner = sys.argv[1]
    import scipy.optimize
    problems = []
    results = session.run_script(runner, work, SCRIPT)
    problems += session.command_failures(SCRIPT, results)
    solves = [r for line, r in zip(SCRIPT, results) if line["id"] == "data.solver"]
    lp, ip, rosen, hs71 = solves
    if lp.get("status") != "optimal" or not close(lp.get("objective"), 36) or lp.get("values") != {"B2": 2.0, "B3": 6.0}:
        problems.append("linear model: %s" % lp)
    if not close(ip.get("objective"), 33) or ip.get("values") != {"B2": 0.0, "B3": 3.0}:
        problems.append("integer model: %s" % ip)

    # scipy's optima of the nonlinear models.
    r = scipy.optimize.minimize(lambda x: 100 * (x[1] - x[0] ** 2) ** 2 + (1 - x[0]) ** 2, [-1.2, 1], method="SLSQP",
                                options={"ftol": 1e-14, "maxiter": 1000})
    got = [rosen["values"].get("B2"), rosen["values"].get("B3")]
    if any(g is None or abs(g - w) > 1e-3 for g, w in zip(got, r.x)):
        problems.append("Rosenbrock: ours %s, scipy %s" % (got, list(r.x)))
    cons = [{"type": "ineq", "fun": lambda x: x[0] * x[1] * x[2] * x[3] - 25},
            {"type": "eq", "fun": lambda x: sum(v * v for v in x) - 40}]
    r = scipy.optimize.minimize(lambda x: x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2], [1, 5, 5, 1], method="SLSQP",
                                bounds=[(1, 5)] * 4, constraints=cons, options={"ftol": 1e-14, "maxiter": 1000})
    if not close(hs71.get("objective"), r.fun, 1e-5):
        problems.append("test problem 71: ours %s, scipy %s" % (hs71.get("objective"), r.fun))

    # openpyxl: the hidden names local to Sheet1, then a changed constant and a save.
    book = session.read_book(os.path.join(work, "solved.xlsx"))
    ws = book["Sheet1"]

    def local_names(sheet_index):
        return {d.name: d for d in book.defined_names.definedName if d.localSheetId == sheet_index}

    local = {n: d.attr_text for n, d in local_names(0).items()}
    for name, text in EXPECTED_NAMES.items():
        if local.get(name) != text:
            problems.append("openpyxl %s: %r, expected %r" % (name, local.get(name), text))
    if not all(d.hidden for n, d in local_names(0).items() if n.startswith("solver_")):
        problems.append("openpyxl: a solver_ name is not hidden")
    q1 = {n: d.attr_text for n, d in local_names(1).items()}
    if q1.get("solver_opt") != "'Q1'!$B$10":
        problems.append("openpyxl Q1 solver_opt: %r" % q1.get("solver_opt"))
    ws["B2"] = 0
    ws["B3"] = 0
    book.save(os.path.join(work, "edited.xlsx"))
    again = [r for line, r in zip(AGAIN, session.run_script(runner, work, AGAIN, "a.jsonl")) if line["id"] == "data.solver"]
    if not close(again[0].get("objective"), 36) or again[0].get("original") != {"B2": 0.0, "B3": 0.0}:
        problems.append("saved model after openpyxl: %s" % again[0])
    if not close(again[1].get("objective"), 33):
        problems.append("saved integer model after openpyxl: %s" % again[1])

    # LibreOffice's solvers on our file.
    with session.Office(work, "solver_peers") as office:
        doc = office.open(os.path.join(work, "solved.xlsx"))
        for service in ("com.sun.star.comp.Calc.CoinMPSolver", "com.sun.star.comp.Calc.LpsolveSolver"):
            ok, x = lo_solve(office.ctx, doc, 0, "B10", ["B2", "B3"],
                             [("B2", "<=", 4), ("C1", "<=", 12), ("C2", "<=", 18)], True, service)
            if not ok or not close(x[0], 2) or not close(x[1], 6):
                problems.append("%s linear: %s %s" % (service, ok, x))
            ok, x = lo_solve(office.ctx, doc, 1, "B10", ["B2", "B3"],
                             [("C1", "<=", 13), ("B2", "int", 0), ("B3", "int", 0)], True, service)
            if not ok or not close(x[0], 0) or not close(x[1], 3):
                problems.append("%s integer: %s %s" % (service, ok, x))
    return session.report(problems)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "solver_peers_",
                              programs=["soffice"], modules=["openpyxl", "scipy.optimize", "uno"]))
