#pragma once
// The Solver's evaluations of a linear model written as sums of products, made without recalculating
// the trial copy. When every output the variable cells reach is SUMPRODUCT of two rectangles of one
// shape, each of whose cells is a variable or a plain number (or blank) that no variable reaches,
// an evaluation is that many dot products (other formulas the variables reach change nothing it
// reads): the plan keeps the rectangles' numbers once, by formula,
// and each evaluation reads the variables once. The numbers are those a recalculation gives, bit for
// bit: the products are added in the cells' order, from 0, as SUMPRODUCT adds them.

#include <cstddef>
#include <memory>
#include <vector>

#include "calc/cell_key.hpp"
#include "core/cell_ref.hpp"
#include "engine/trial_calc.hpp"

namespace quorvel::engine::solver {

struct DirectSums;

// A model cell's value as the methods read it: a number, a logical value as 1 or 0, an empty cell
// as 0, anything else NaN.
double solver_value_number(const core::Value& v);

// The plan for evaluating `outputs` with the variables (all on `sheet`) as inputs; none when the
// model is anything else: a volatile formula, a circular reference, iteration, spilled arrays, a
// variable holding a formula or named twice, an output reached that is not such a SUMPRODUCT or that
// reads another formula reached, a rectangle holding text, a logical value or an error.
std::shared_ptr<const DirectSums> plan_direct_sums(const TrialCalc& trial, std::size_t sheet,
                                                   const std::vector<core::CellRef>& variables,
                                                   const std::vector<calc::CellKey>& outputs);

// Whether the plan was made for these variables and outputs.
bool direct_sums_fit(const DirectSums& plan, std::size_t sheet, const std::vector<core::CellRef>& variables,
                     const std::vector<calc::CellKey>& outputs);

// The outputs' numbers with x in the variables, as the evaluation reads them (a number, a logical
// value as 1 or 0, blank as 0, anything else NaN); false, writing nothing, when a variable's value is
// not a finite number (the trial copy then holds an error there) or x is too short.
bool evaluate_direct_sums(const DirectSums& plan, const std::vector<double>& x, std::vector<double>& numbers);

// The formulas a plan sums (tests tell by it what a model was taken for).
std::size_t direct_sum_count(const DirectSums& plan);

}  // namespace quorvel::engine::solver
