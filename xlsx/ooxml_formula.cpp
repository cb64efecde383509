/*
 * Converts formulas between the program's own spelling and the one an OOXML workbook stores. On
 * the way out, text is parsed, or a ready tree is taken, then LAMBDA and LET parameters get their
 * prefix, each node is turned into its file form, and the tree is printed. On the way in, escapes
 * are undone, the text is parsed and the parameter prefixes are taken off. Text that the parser
 * refuses passes through in both directions, less a leading equals sign.
 */
#include "xlsx/ooxml_formula.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "formula/expr.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

using formula::Expr;
using formula::ExprPtr;
using formula::UnaryOp;

namespace {

// Functions added to the file format after its first edition, which the file writes with "_xlfn.".
// FILTER and SORT are written "_xlfn._xlws." and are kept apart below.
constexpr std::array<std::string_view, 162> FUTURE_FUNCTIONS{
    "ACOT", "ACOTH", "AGGREGATE", "ARABIC", "ARRAYTOTEXT", "BASE", "BETA.DIST", "BETA.INV", "BINOM.DIST",
    "BINOM.DIST.RANGE", "BINOM.INV", "BITAND", "BITLSHIFT", "BITOR", "BITRSHIFT", "BITXOR", "BYCOL", "BYROW",
    "CEILING.MATH", "CEILING.PRECISE", "CHISQ.DIST", "CHISQ.DIST.RT", "CHISQ.INV", "CHISQ.INV.RT", "CHISQ.TEST",
    "CHOOSECOLS", "CHOOSEROWS", "COMBINA", "CONCAT", "CONFIDENCE.NORM", "CONFIDENCE.T", "COT", "COTH",
    "COVARIANCE.P", "COVARIANCE.S", "CSC", "CSCH", "DAYS", "DECIMAL", "DROP", "ENCODEURL", "ERF.PRECISE",
    "ERFC.PRECISE", "EXPAND", "EXPON.DIST", "F.DIST", "F.DIST.RT", "F.INV", "F.INV.RT", "F.TEST", "FIELDVALUE",
    "FILTERXML", "FLOOR.MATH", "FLOOR.PRECISE", "FORECAST.ETS", "FORECAST.ETS.CONFINT", "FORECAST.ETS.SEASONALITY",
    "FORECAST.ETS.STAT", "FORECAST.LINEAR", "FORMULATEXT", "GAMMA", "GAMMA.DIST", "GAMMA.INV", "GAMMALN.PRECISE",
    "GAUSS", "GROUPBY", "HSTACK", "HYPGEOM.DIST", "IFNA", "IFS", "IMAGE", "IMCOSH", "IMCOT", "IMCSC", "IMCSCH",
    "IMSEC", "IMSECH", "IMSINH", "IMTAN", "ISFORMULA", "ISOMITTED", "ISOWEEKNUM", "LAMBDA", "LET", "LOGNORM.DIST",
    "LOGNORM.INV", "MAKEARRAY", "MAP", "MAXIFS", "MINIFS", "MODE.MULT", "MODE.SNGL", "MUNIT", "NEGBINOM.DIST",
    "NETWORKDAYS.INTL", "NORM.DIST", "NORM.INV", "NORM.S.DIST", "NORM.S.INV", "NUMBERVALUE", "PDURATION",
    "PERCENTILE.EXC", "PERCENTILE.INC", "PERCENTOF", "PERCENTRANK.EXC", "PERCENTRANK.INC", "PERMUTATIONA", "PHI",
    "PIVOTBY", "POISSON.DIST", "QUARTILE.EXC", "QUARTILE.INC", "RANDARRAY", "RANK.AVG", "RANK.EQ", "REDUCE",
    "REGEXEXTRACT", "REGEXREPLACE", "REGEXTEST", "RRI", "SCAN", "SEC", "SECH", "SEQUENCE", "SHEET", "SHEETS",
    "SINGLE", "SKEW.P", "SORTBY", "STDEV.P", "STDEV.S", "SWITCH", "T.DIST", "T.DIST.2T", "T.DIST.RT", "T.INV",
    "T.INV.2T", "T.TEST", "TAKE", "TEXTAFTER", "TEXTBEFORE", "TEXTJOIN", "TEXTSPLIT", "TOCOL", "TOROW", "TRIMRANGE",
    "UNICHAR", "UNICODE", "UNIQUE", "VALUETOTEXT", "VAR.P", "VAR.S", "VSTACK", "WEBSERVICE", "WEIBULL.DIST",
    "WORKDAY.INTL", "WRAPCOLS", "WRAPROWS", "XLOOKUP", "XMATCH", "XOR", "Z.TEST"};

// The binary search in file_function_name needs this order, so a new name must go in its sorted
// place. An array size set too high fails here too, since it leaves empty names at the end.
static_assert(std::is_sorted(FUTURE_FUNCTIONS.begin(), FUTURE_FUNCTIONS.end()));

constexpr std::string_view PARAM_PREFIX = "_xlpm.";

std::string_view drop_equals(std::string_view text) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  return text;
}

// The lookup ignores case, and a prefixed name comes out in capitals: "xlookup" gives
// "_xlfn.XLOOKUP". Other names keep their spelling. A name already prefixed is not in the table,
// so it never gets a second prefix.
std::string file_function_name(const std::string& name) {
  const std::string upper = core::ascii_upper(name);
  if (upper == "FILTER" || upper == "SORT") return "_xlfn._xlws." + upper;
  if (std::binary_search(FUTURE_FUNCTIONS.begin(), FUTURE_FUNCTIONS.end(), std::string_view(upper))) {
    return "_xlfn." + upper;
  }
  return name;
}

bool in_scope(const std::vector<std::string>& scope, std::string_view name) {
  for (const std::string& s : scope) {
    if (core::equals_ascii_nocase(s, name)) return true;
  }
  return false;
}

ExprPtr param_name(const std::string& name) { return formula::make_name(std::string(PARAM_PREFIX) + name); }

// Gives LAMBDA and LET parameters, and the uses of them, their file prefix.
ExprPtr mark_parameters(const ExprPtr& node, const std::vector<std::string>& scope);

// Sets changed when a node comes back as a different pointer and never clears it, so the caller
// must start it at false.
std::vector<ExprPtr> mark_all(const std::vector<ExprPtr>& nodes, const std::vector<std::string>& scope, bool& changed) {
  std::vector<ExprPtr> out;
  out.reserve(nodes.size());
  for (const ExprPtr& n : nodes) {
    out.push_back(mark_parameters(n, scope));
    if (out.back() != n) changed = true;
  }
  return out;
}

// Walks down with the parameter names in force at each point. An unchanged node comes back as the
// same pointer, which is how its parent knows whether to rebuild itself; LAMBDA and LET calls with
// arguments are rebuilt in any case. Names match without regard to case but keep their spelling:
// LAMBDA(x,X+1) becomes LAMBDA(_xlpm.x,_xlpm.X+1).
ExprPtr mark_parameters(const ExprPtr& node, const std::vector<std::string>& scope) {
  if (!node) return node;
  const Expr& e = *node;
  switch (e.kind()) {
    case formula::ExprKind::Name: {
      const std::string& name = e.as<Expr::Name>()->name;
      return in_scope(scope, name) ? param_name(name) : node;
    }
    case formula::ExprKind::Call: {
      const auto& call = *e.as<Expr::Call>();
      const std::size_t n = call.args.size();
      if ((call.name == "LAMBDA" || call.name == "LET") && n > 0) {
        // Working on a copy keeps the new names inside this call, so its siblings and the outer
        // formula do not see them.
        std::vector<std::string> inner = scope;
        std::vector<ExprPtr> args(n);
        if (call.name == "LAMBDA") {
          for (std::size_t i = 0; i < n; ++i) {
            const ExprPtr& a = call.args[i];
            // The last argument is the body, even when it is a bare name, so it is walked as a use
            // and not declared as a parameter.
            if (i + 1 < n && a && a->is<Expr::Name>()) {
              const std::string& p = a->as<Expr::Name>()->name;
              args[i] = param_name(p);
              inner.push_back(p);
            } else {
              args[i] = mark_parameters(a, inner);
            }
          }
        } else {
          std::optional<std::string> pending;  // bound once its value has been walked
          for (std::size_t i = 0; i < n; ++i) {
            const ExprPtr& a = call.args[i];
            // Names stand at even places, except the last argument, which is the result. A name is
            // bound only after its value: in LET(x,x+1,x) the x inside x+1 is not yet the
            // parameter and stays plain, while the last one becomes _xlpm.x.
            if (i % 2 == 0 && i + 1 < n && a && a->is<Expr::Name>()) {
              const std::string& p = a->as<Expr::Name>()->name;
              args[i] = param_name(p);
              pending = p;
            } else {
              args[i] = mark_parameters(a, inner);
              if (pending) {
                inner.push_back(*pending);
                pending.reset();
              }
            }
          }
        }
        return formula::make_call(call.name, std::move(args));
      }
      bool changed = false;
      auto args = mark_all(call.args, scope, changed);
      // A parameter can itself be called: in LET(f,LAMBDA(a,a*2),f(3)) the call f(3) becomes
      // _xlpm.f(3).
      const bool rename = in_scope(scope, call.name);
      if (!changed && !rename) return node;
      return formula::make_call(rename ? std::string(PARAM_PREFIX) + call.name : call.name, std::move(args));
    }
    case formula::ExprKind::Unary: {
      const auto& u = *e.as<Expr::Unary>();
      ExprPtr operand = mark_parameters(u.operand, scope);
      return operand == u.operand ? node : formula::make_unary(u.op, std::move(operand));
    }
    case formula::ExprKind::Binary: {
      const auto& b = *e.as<Expr::Binary>();
      ExprPtr left = mark_parameters(b.left, scope);
      ExprPtr right = mark_parameters(b.right, scope);
      if (left == b.left && right == b.right) return node;
      return formula::make_binary_node(b.op, std::move(left), std::move(right));
    }
    case formula::ExprKind::Invoke: {
      const auto& inv = *e.as<Expr::Invoke>();
      bool changed = false;
      // Callee and arguments are both walked in the outer scope, so in LAMBDA(x,x+1)(x) the
      // parameter does not reach the last x.
      ExprPtr callee = mark_parameters(inv.callee, scope);
      auto args = mark_all(inv.args, scope, changed);
      if (!changed && callee == inv.callee) return node;
      return formula::make_expr(Expr::Invoke{std::move(callee), std::move(args)});
    }
    case formula::ExprKind::Paren: {
      const auto& p = *e.as<Expr::Paren>();
      ExprPtr inner = mark_parameters(p.inner, scope);
      return inner == p.inner ? node : formula::make_paren(std::move(inner));
    }
    // Other kinds come back untouched, so a new kind that can contain names needs its own case.
    default:
      return node;
  }
}

// Marking starts with an empty scope, so without one of these calls it could change nothing and is
// skipped.
bool has_scoping_call(const Expr& tree) {
  bool found = false;
  formula::visit_expr(tree, [&found](const Expr& e) {
    if (const auto* call = e.as<Expr::Call>(); call && (call->name == "LAMBDA" || call->name == "LET")) found = true;
  });
  return found;
}

ExprPtr to_file_node(const ExprPtr& node) {
  const Expr& e = *node;
  // The printed reference is wrapped in a name node, so it goes into the output as ready text.
  if (const auto* s = e.as<Expr::StructRef>()) return formula::make_name(formula::print_structured_ref(s->ref(), false));
  if (const auto* u = e.as<Expr::Unary>()) {
    if (u->op == UnaryOp::ImplicitIntersection) return formula::make_call("_xlfn.SINGLE", {u->operand});
    if (u->op == UnaryOp::Spill) {
      // A spill of an error value is written as the error alone, with no function around it.
      if (u->operand && u->operand->is<Expr::Error>()) return u->operand;
      return formula::make_call("_xlfn.ANCHORARRAY", {u->operand});
    }
    if (formula::is_trim(u->op)) {
      // The numeric order of the trim kinds matters: each value plus 1 is the function's argument,
      // given once for rows and once for columns. Kind 0 on A1:A5 gives
      // _xlfn.TRIMRANGE(A1:A5,1,1).
      const double kind = double(static_cast<int>(formula::trim_kind(u->op)) + 1);
      return formula::make_call("_xlfn.TRIMRANGE",
                                {u->operand, formula::make_number(kind), formula::make_number(kind)});
    }
    return node;
  }
  if (const auto* call = e.as<Expr::Call>()) {
    std::string name = file_function_name(call->name);
    if (name == call->name) return node;
    return formula::make_call(std::move(name), call->args);
  }
  return node;
}

std::string tree_to_ooxml(const ExprPtr& tree) {
  ExprPtr t = tree;
  // Marking must come before the rewrite, which renames LAMBDA and LET so that they would no
  // longer be recognised. It also protects a called parameter that shares a listed function's
  // name: MAP becomes _xlpm.MAP and then misses the table.
  if (has_scoping_call(*t)) t = mark_parameters(t, {});
  t = formula::rewrite_expr(t, to_file_node);
  return formula::print_formula_a1(*t);
}

bool starts_with_param_prefix(std::string_view name) {
  return name.size() >= PARAM_PREFIX.size() && core::equals_ascii_nocase(name.substr(0, PARAM_PREFIX.size()), PARAM_PREFIX);
}

ExprPtr from_file_node(const ExprPtr& node) {
  if (const auto* n = node->as<Expr::Name>(); n && starts_with_param_prefix(n->name)) {
    return formula::make_name(n->name.substr(PARAM_PREFIX.size()));
  }
  if (const auto* call = node->as<Expr::Call>(); call && starts_with_param_prefix(call->name)) {
    return formula::make_call(call->name.substr(PARAM_PREFIX.size()), call->args);
  }
  return node;
}

}  // namespace

std::string formula_to_ooxml(std::string_view text) {
  text = drop_equals(text);
  auto parsed = formula::parse_formula(text);
  if (!parsed) return std::string(text);
  return tree_to_ooxml(*parsed);
}

std::string write_ooxml_formula_text(const model::Formula& formula) {
  // A stored tree takes precedence, and the text is parsed only when there is none.
  if (formula.tree) return tree_to_ooxml(model::formula_expr(formula));
  return formula_to_ooxml(formula.text);
}

std::string write_ooxml_tree_text(const model::SharedExpr& tree) { return tree_to_ooxml(tree); }

std::string formula_from_ooxml(std::string_view raw) {
  // Characters XML cannot hold (a carriage return in a string literal) come as _xHHHH_ escapes.
  const std::string decoded = raw.find("_x") != std::string_view::npos ? unescape_ooxml_text(std::string(raw)) : std::string();
  // text is only a view, so decoded has to live until parsing and any copy of text are done. The
  // "_x" test also matches prefixes such as "_xlfn.", so those formulas go through the unescaping
  // too.
  std::string_view text = decoded.empty() ? raw : std::string_view(decoded);
  text = drop_equals(text);
  auto parsed = formula::parse_formula(text);
  if (!parsed) return std::string(text);
  const ExprPtr tree = formula::rewrite_expr(*parsed, from_file_node);
  return formula::print_formula_a1(*tree);
}

}  // namespace quorvel::xlsx
