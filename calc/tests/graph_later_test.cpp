// A full recalculation that leaves the dependency graph for later: the same values and calculation
// state as one that builds it, the graph built where spills need it, and a graph built later from
// the recalculated workbook that equals the one built beside the evaluation. Copies of a slot whose
// graph is still to be built share the build, on any thread, in the background or not.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calc/graph.hpp"
#include "calc/recalc.hpp"
#include "calc/tests/graph_layout.hpp"
#include "calc/tests/test_book.hpp"
#include "model/cell_store.hpp"

namespace quorvel::calc::testing::graph_later_test {
namespace {

// Every stored cell and spilled area of every sheet, with the values the cells show.
std::vector<std::string> shown_values(const model::Workbook& wb) {
  std::vector<std::string> out;
  for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
    const model::Sheet& sheet = *wb.sheets[s];
    const core::RangeRef all{{0, 0}, {core::MAX_ROW, core::MAX_COL}};
    for (const model::CellEntry& e : model::cells_in_range(sheet.cells, all)) {
      out.push_back(std::to_string(s) + "!" + core::cell_ref_to_a1(core::CellRef{e.row, e.col}) + " " +
                    show(e.cell.value));
    }
    for (const auto& [anchor, area] : sheet.spill_areas) {
      std::string line = std::to_string(s) + "!" + core::cell_ref_to_a1(anchor) + " spills " + core::range_ref_to_a1(area);
      for (std::uint32_t r = area.start.row; r <= area.end.row; ++r) {
        for (std::uint32_t c = area.start.col; c <= area.end.col; ++c) {
          line += " " + show(model::value_at(sheet, r, c));
        }
      }
      out.push_back(std::move(line));
    }
  }
  return out;
}

// The fields of a calculation state a recalculation sets, but the graph.
std::vector<std::string> state_fields(const CalcState& calc) {
  std::vector<std::string> out;
  std::string circular = "circular";
  for (const CellKey& k : calc.circular_cells) circular += " " + core::cell_ref_to_a1(core::CellRef{k.row, k.col});
  out.push_back(circular);
  out.push_back("evaluated " + std::to_string(calc.evaluated_count) + " apart " + std::to_string(calc.evaluated_apart));
  out.push_back("random " + std::to_string(calc.random_state));
  // What the formulas shared depends on how the threads divided them, when they did.
  const SharedReadStats& st = calc.shared_stats;
  if (calc.evaluated_apart == 0) out.push_back("shared " + std::to_string(st.reads_shared) + " " + std::to_string(st.indexes_built) + " " +
                std::to_string(st.groupings_built) + " " + std::to_string(st.folds_extended) + " " +
                std::to_string(st.calls_reused));
  std::string extents = std::string("extents ") + (calc.used_extents.known ? "known" : "unknown");
  for (const core::CellRef& end : calc.used_extents.ends) extents += " " + core::cell_ref_to_a1(end);
  for (const std::uint8_t b : calc.used_extents.bare) extents += b != 0 ? " bare" : " used";
  out.push_back(extents);
  out.push_back("sheets recorded " + std::to_string(calc.used_extents.of.size()));
  return out;
}

struct Case {
  const char* name;
  std::function<void(TestBook&)> make;
  bool left_for_later;
};

void plain_references(TestBook& b) {
  b.add_sheet("Sheet2");
  b.wb.names.mut().push_back(model::DefinedName{"Rate", std::nullopt, "Sheet2!$B$1", "", false});
  b.set("Sheet2!B1", 3);
  for (std::uint32_t r = 1; r <= 40; ++r) {
    b.set(cell("A", r), r).set(cell("D", r), r % 4 == 0 ? txt("x") : txt("y"));
    b.formula(cell("B", r), "A" + std::to_string(r) + "*Rate");
    b.formula(cell("C", r), r == 1 ? std::string("B1") : "C" + std::to_string(r - 1) + "+B" + std::to_string(r));
    b.formula(cell("Sheet2!A", r), "VLOOKUP(" + std::to_string(r % 7 + 1) + ",Sheet1!A1:B40,2,FALSE)");
  }
  b.formula("F1", "SUMIFS(A:A,D:D,\"x\")").formula("F2", "COUNTIFS(D1:D40,\"y\")").formula("F3", "SUM(A1:C40)");
}

// Enough formulas for the evaluation on threads and the graph built beside it (thresholds lowered).
void many_formulas(TestBook& b) {
  b.state.eval_threads = 3;
  b.state.eval_thread_formulas = 500;
  b.state.graph_thread_formulas = 500;
  for (std::uint32_t r = 1; r <= 1200; ++r) {
    b.set(cell("A", r), r % 13);
    b.formula(cell("B", r), "A" + std::to_string(r) + "*2+$A$1");
    b.formula(cell("C", r), "SUM($A$1:A" + std::to_string(r) + ")");
  }
  b.formula("E1", "SUMIF(A:A,\">5\",B:B)");
}

const Case CASES[] = {
    {"plain references, names, lookups and conditional sums", plain_references, true},
    {"many formulas on threads", many_formulas, true},
    {"volatile functions",
     [](TestBook& b) {
       b.state.fixed_now = 45000.5;
       b.set("A1", 4).formula("B1", "RAND()+A1").formula("C1", "NOW()").formula("D1", "OFFSET(A1,0,0)*2");
       b.formula("E1", "B1+D1");
     },
     true},
    {"a circular reference",
     [](TestBook& b) { b.set("A3", 1).formula("A1", "B1+A3").formula("B1", "A1*2").formula("C1", "A3+1"); }, true},
    {"iteration over a cycle",
     [](TestBook& b) {
       b.wb.calc.iterative = true;
       b.wb.calc.max_iterations = 50;
       b.formula("A1", "B1/2+1").formula("B1", "A1").formula("C1", "A1+B1");
     },
     true},
    {"a spill and its reader",
     [](TestBook& b) { b.set("A1", 2).formula("H1", "SEQUENCE(3)*A1").formula("J1", "SUM(H1#)").formula("K1", "A1+1"); },
     false},
    // Blocked as it is evaluated: the pass places nothing.
    {"a blocked spill",
     [](TestBook& b) { b.set("H2", 5).formula("H1", "SEQUENCE(3)").formula("J1", "H1").formula("K1", "RAND()"); }, true},
    {"a spill with volatile cells",
     [](TestBook& b) { b.formula("A1", "SEQUENCE(2,2)").formula("D1", "RAND()").formula("E1", "SUM(A1#)+D1"); }, false},
    {"no formulas", [](TestBook& b) { b.set("A1", 1).set("B7", txt("t")); }, false},
};

TEST(GraphLater, LeftForLaterWithTheValuesAndStateOfAFullRecalculation) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    TestBook eager;
    c.make(eager);
    TestBook later;
    c.make(later);
    recalculate_all(eager.state, eager.wb);
    const bool left = recalculate_all_graph_later(later.state, later.wb);
    EXPECT_EQ(left, c.left_for_later);
    EXPECT_EQ(later.state.graph.later(), left);
    EXPECT_EQ(shown_values(later.wb), shown_values(eager.wb));
    EXPECT_EQ(state_fields(later.state), state_fields(eager.state));
    if (left) later.state.graph.build_later_from(std::make_shared<const model::Workbook>(later.wb));
    EXPECT_EQ(graph_layout(later.state.graph.get()), graph_layout(eager.state.graph.get()));
    EXPECT_FALSE(later.state.graph.later());
    // Recalculated again from the same changes, the two give the same values.
    for (TestBook* b : {&eager, &later}) {
      b->set("A1", 9);
      b->changed({"A1"});
    }
    EXPECT_EQ(shown_values(later.wb), shown_values(eager.wb));
    EXPECT_EQ(graph_layout(later.state.graph.get()), graph_layout(eager.state.graph.get()));
  }
}

// A state left for later with its workbook given, and the graph a full recalculation builds for it.
struct Pending {
  TestBook book;
  std::vector<std::string> expected;
  Pending() {
    plain_references(book);
    TestBook eager;
    plain_references(eager);
    recalculate_all(eager.state, eager.wb);
    expected = graph_layout(eager.state.graph.get());
    EXPECT_TRUE(recalculate_all_graph_later(book.state, book.wb));
    book.state.graph.build_later_from(std::make_shared<const model::Workbook>(book.wb));
  }
};

TEST(GraphLater, CopiesShareTheBuildAndEachHoldsTheGraph) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "built in the background" : "built by a reader");
    Pending p;
    CalcState first = p.book.state;  // a copy of a pending state
    CalcState second;
    second = first;  // assigned
    GraphSlot moved(std::move(second.graph));
    EXPECT_TRUE(first.graph.later());
    EXPECT_TRUE(moved.later());
    EXPECT_FALSE(second.graph.later());  // moved from: an empty graph
    EXPECT_TRUE(second.graph->precedents.empty());
    if (background) p.book.state.graph.build_in_background();
    // Read at once on several threads, each through its own copy, and two through one of them.
    std::vector<std::vector<std::string>> seen(4);
    std::vector<std::thread> readers;
    readers.emplace_back([&] { seen[0] = graph_layout(p.book.state.graph.get()); });
    readers.emplace_back([&] { seen[1] = graph_layout(std::as_const(first).graph.get()); });
    readers.emplace_back([&] { seen[2] = graph_layout(*std::as_const(first).graph); });
    readers.emplace_back([&] { seen[3] = graph_layout(moved.get()); });
    for (std::thread& t : readers) t.join();
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], p.expected) << "reader " << i;
    // A copy taken once the graph is there copies it; the copies are apart from then on.
    CalcState third = first;
    EXPECT_FALSE(third.graph.later());
    remove_precedents(third.graph.get(), CellKey{0, 0, 1});
    EXPECT_EQ(graph_layout(first.graph.get()), p.expected);
    EXPECT_NE(graph_layout(third.graph.get()), p.expected);
  }
}

TEST(GraphLater, TakenAssignedOrLetGoWhilePending) {
  {
    // Taken, as a command that rebuilds the graph keeps the old one for its undo step.
    Pending p;
    CalcState copy = p.book.state;
    const DependencyGraph taken = p.book.state.graph.take();
    EXPECT_EQ(graph_layout(taken), p.expected);
    EXPECT_TRUE(p.book.state.graph->precedents.empty());
    EXPECT_EQ(graph_layout(copy.graph.get()), p.expected);
  }
  {
    // Assigned over: the pending build goes unbuilt, also with a copy still holding it.
    Pending p;
    CalcState copy = p.book.state;
    p.book.state.graph = DependencyGraph{};
    EXPECT_FALSE(p.book.state.graph.later());
    EXPECT_TRUE(p.book.state.graph->precedents.empty());
    EXPECT_EQ(graph_layout(copy.graph.get()), p.expected);
  }
  {
    // Let go of while its build runs in the background: the last holder waits for the thread.
    Pending p;
    p.book.state.graph.build_in_background();
    CalcState copy = p.book.state;
    p.book.state.graph = DependencyGraph{};
    copy = CalcState{};
  }
  {
    // Read before its workbook is given: an error, not an empty graph.
    TestBook b;
    plain_references(b);
    ASSERT_TRUE(recalculate_all_graph_later(b.state, b.wb));
    EXPECT_THROW((void)b.state.graph.get(), std::logic_error);
    b.state.graph.build_later_from(std::make_shared<const model::Workbook>(b.wb));
    EXPECT_FALSE(b.state.graph->precedents.empty());
  }
}

}  // namespace
}  // namespace quorvel::calc::testing::graph_later_test
