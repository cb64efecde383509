# Writes the window script of ui_formulas_test.sh: python3 formulas_script.py formulas.jsonl. The
# places clicked are those of the controls in the 1440 x 900 window the tool opens.
import json, sys
L=[]
def m(method, **params): L.append({"method":method,"params":params})
def shot(name): m("ui.screenshot", path="@WORK@/"+name+".png")
def step(): m("ui.screenshot", path="@WORK@/step.png")
def cmd(c, **p): m("command", command=c, params=p)
def key(k): m("ui.key", key=k); step()
def click(x,y): m("ui.click", x=x, y=y); step()
def tabs(theme):
    for t in ["Formulas","Review","View","Automate"]:
        m("ui.ribbon", tab=t); step(); shot(f"{theme}_{t.lower()}_tab")
    for t, letter in [("Formulas","M"),("Review","R"),("View","W")]:
        m("ui.ribbon", tab="Home"); step()
        key("Alt"); key(letter); shot(f"{theme}_{t.lower()}_keytips"); key("Escape"); key("Escape")
def menus(theme):
    m("ui.ribbon", tab="Formulas"); step()
    for name,x in [("more_functions",583),("lookup",447),("calculation_options",1275)]:
        click(x,114); shot(f"{theme}_{name}_menu"); key("Escape")
    click(767,112); shot(f"{theme}_use_in_formula_menu"); key("Escape")
    m("ui.ribbon", tab="Review"); step()
    click(546,114); shot(f"{theme}_notes_menu"); key("Escape")
    m("ui.ribbon", tab="View"); step()
    click(640,114); shot(f"{theme}_freeze_panes_menu"); key("Escape")
def dialogs(theme):
    for d in ["protectSheet","unprotectSheet","allowEditRanges","protectWorkbook","unprotectWorkbook","defineName","nameManager","insertFunction","spelling"]:
        m("ui.dialog", name=d); step(); shot(f"{theme}_{d}"); m("ui.dialog.cancel"); step()

m("ui.set", dark=False); step()
tabs("light"); menus("light")
# Rate: defined through New Name (Alt, M, M), edited through the Name Manager (Alt, M, N; Edit...).
key("Alt"); key("M"); key("M")
m("ui.dialog.set", field="name", value="Rate"); m("ui.dialog.set", field="refersTo", value="=0.05"); step()
m("ui.dialog.confirm"); step()
key("Alt"); key("M"); key("N")
click(577,398); m("ui.dialog.set", field="refersTo", value="=0.07"); step(); shot("light_edit_name")
m("ui.dialog.confirm"); step(); shot("light_name_manager_after_edit"); m("ui.dialog.cancel"); step()
# Use in Formula in B1: =Rate.
cmd("selection.set", cell="B1"); m("ui.ribbon", tab="Formulas"); step()
click(767,112); click(726,138); m("ui.inspect"); key("Enter")
# Insert Function in B2: =SUM(, finished in the editor.
cmd("selection.set", cell="B2"); key("Alt"); key("M"); key("F")
m("ui.dialog.set", field="query", value="adds all the numbers"); step(); shot("light_insert_function_sum")
key("Enter"); m("ui.inspect"); m("ui.edit.text", text="=SUM(1,2)"); key("Enter")
# The sheet protected with a password and saved, then unprotected (a wrong password first).
m("ui.ribbon", tab="Review"); step()
click(617,112); m("ui.dialog.set", field="password", value="pw"); step(); m("ui.dialog.confirm"); step()
m("app.save", path="@WORK@/protected.xlsx"); step(); shot("light_review_protected")
click(617,112); m("ui.dialog.set", field="password", value="bad"); step(); m("ui.dialog.confirm"); step(); shot("light_unprotect_wrong")
m("ui.inspect")
m("ui.message.dismiss"); step(); m("ui.dialog.set", field="password", value="pw"); step(); m("ui.dialog.confirm"); step()
# teh in two cells, changed by Change All after picking the first suggestion, the.
cmd("cell.set", cell="A5", input="teh end"); cmd("cell.set", cell="A6", input="teh cat")
key("Alt"); key("R"); key("S"); shot("light_spelling_issue")
click(560,463); shot("light_spelling_pick"); click(672,666); shot("light_spelling_done")
m("ui.inspect")
m("ui.dialog.cancel"); step()
dialogs("light")
m("ui.set", dark=True); step()
tabs("dark"); menus("dark"); dialogs("dark")
m("app.save", path="@WORK@/formulas.xlsx"); step()
m("engine.journal")
open(sys.argv[1],"w").write("\n".join(json.dumps(x) for x in L)+"\n")
