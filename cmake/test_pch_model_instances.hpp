// Read only through the precompiled headers of the test files and of the driving libraries that link
// the model library (cmake/quorvel.cmake, QUORVEL_PCH_CODEGEN): the model's containers that most of
// those units instantiate, made once here, so that the header's own object holds their code once
// instead of every unit generating a copy. Taken from the copies found most often in the test objects
// (the driving libraries' most frequent copies were the same containers).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/geometry.hpp"
#include "model/line_records.hpp"
#include "model/run_list.hpp"
#include "model/sheet_access.hpp"
#include "model/sparkline.hpp"
#include "model/table.hpp"
#include "model/validation.hpp"
#include "model/workbook.hpp"

template class quorvel::model::RunList<quorvel::model::Table>;
template class quorvel::model::RunList<quorvel::model::Chart>;
template class quorvel::model::RunList<quorvel::model::Image>;
template class quorvel::model::RunList<quorvel::model::Shape>;
template class quorvel::model::RunList<quorvel::model::Sparkline>;
template class quorvel::model::RunList<quorvel::model::Validation>;
template class quorvel::model::RunList<std::shared_ptr<const quorvel::model::Sheet>>;
template class quorvel::model::ChunkedLineRecords<quorvel::model::LineInfo>;
template class std::vector<quorvel::core::CellRef>;
template class std::vector<quorvel::core::RangeRef>;
template class std::vector<quorvel::core::Value>;
template class std::vector<quorvel::model::Table>;
template class std::vector<quorvel::model::TablePlace>;
template class std::vector<quorvel::model::Chart>;
template class std::vector<quorvel::model::Image>;
template class std::vector<quorvel::model::Shape>;
template class std::vector<std::shared_ptr<const quorvel::model::Sheet>>;
template class std::vector<std::pair<unsigned int, quorvel::model::LineInfo>>;
