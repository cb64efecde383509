/*
 * Keeps a list of shared sheets cut into runs, which several lists can hold in common. runs_ has
 * the runs, ends_ the index just past each run, and slots_ a pointer to each sheet, so at needs no
 * search. A change first goes through own, which copies a run held elsewhere, and then has to
 * bring ends_ and slots_ back in step. insert splits a run that grows past 2 * RUN, and erase
 * drops one that becomes empty.
 */
#include "model/sheet_list.hpp"

#include <algorithm>
#include <stdexcept>

namespace quorvel::model {

SheetList::SheetList(std::initializer_list<SharedSheet> sheets) {
  for (const SharedSheet& sheet : sheets) push_back(sheet);
}

const SharedSheet& SheetList::at(std::size_t i) const {
  if (i >= slots_.size()) throw std::out_of_range("sheet index out of range");
  return *slots_[i];
}

// Finds the first run whose end lies above i. With ends 3 and 5, index 2 is in run 0 and index 3
// in run 1; index 5, the end, gives the last run, so an append goes there. Needs at least one run.
std::size_t SheetList::run_of(std::size_t i) const {
  const auto it = std::upper_bound(ends_.begin(), ends_.end(), i);
  if (it == ends_.end()) return ends_.size() - 1;
  return static_cast<std::size_t>(it - ends_.begin());
}

SheetList::Run& SheetList::own(std::size_t r) {
  std::shared_ptr<Run>& run = runs_[r];
  if (run.use_count() > 1) {
    run = std::make_shared<Run>(*run);
    // The copy has its sheets at new addresses, while the slots still point into the shared run.
    point_slots(r);
  }
  return *run;
}

// Needs ends_ before r to be right and slots_ to have its full length already.
void SheetList::point_slots(std::size_t r, std::size_t from) {
  const std::vector<SharedSheet>& sheets = runs_[r]->sheets;
  const std::size_t start = run_start(r);
  for (std::size_t k = from; k < sheets.size(); ++k) slots_[start + k] = &sheets[k];
}

SheetList::const_iterator SheetList::insert(const_iterator pos, SharedSheet sheet) {
  const std::size_t at = index_of(pos);
  if (runs_.empty()) {
    runs_.push_back(std::make_shared<Run>());
    ends_.push_back(0);
  }
  const std::size_t r = run_of(at);
  Run& run = own(r);
  const std::size_t offset = at - run_start(r);
  const SharedSheet* const before = run.sheets.data();
  run.sheets.insert(run.sheets.begin() + static_cast<difference_type>(offset), std::move(sheet));
  for (std::size_t k = r; k < ends_.size(); ++k) ++ends_[k];
  slots_.insert(slots_.begin() + static_cast<difference_type>(at), nullptr);
  // A run that moved to a larger block has every slot pointed again, else those from the new one.
  point_slots(r, run.sheets.data() == before ? offset : 0);
  if (run.sheets.size() > 2 * RUN) {
    auto second = std::make_shared<Run>();
    const auto middle = run.sheets.begin() + static_cast<difference_type>(RUN);
    second->sheets.assign(std::make_move_iterator(middle), std::make_move_iterator(run.sheets.end()));
    run.sheets.erase(middle, run.sheets.end());
    runs_.insert(runs_.begin() + static_cast<difference_type>(r + 1), std::move(second));
    // The old end now belongs to the second run; the first ends RUN sheets after its start. Its
    // slots stay valid, as cutting the tail moves nothing.
    ends_.insert(ends_.begin() + static_cast<difference_type>(r), run_start(r) + RUN);
    point_slots(r + 1);
  }
  return begin() + static_cast<difference_type>(at);
}

// pos must be at a sheet, not at the end.
SheetList::const_iterator SheetList::erase(const_iterator pos) {
  const std::size_t at = index_of(pos);
  const std::size_t r = run_of(at);
  Run& run = own(r);
  const std::size_t offset = at - run_start(r);
  run.sheets.erase(run.sheets.begin() + static_cast<difference_type>(offset));
  for (std::size_t k = r; k < ends_.size(); ++k) --ends_[k];
  slots_.erase(slots_.begin() + static_cast<difference_type>(at));
  if (run.sheets.empty()) {
    runs_.erase(runs_.begin() + static_cast<difference_type>(r));
    ends_.erase(ends_.begin() + static_cast<difference_type>(r));
  } else {
    point_slots(r, offset);
  }
  return begin() + static_cast<difference_type>(at);
}

SheetList::const_iterator SheetList::erase(const_iterator first, const_iterator last) {
  const std::size_t at = index_of(first);
  // Later sheets move down, so the same index is erased each time, with a new iterator.
  for (std::size_t count = index_of(last) - at; count > 0; --count) erase(begin() + static_cast<difference_type>(at));
  return begin() + static_cast<difference_type>(at);
}

void SheetList::clear() {
  runs_.clear();
  ends_.clear();
  slots_.clear();
}

// The sheet is taken by value, so it outlives clear even when it came from this list.
void SheetList::assign(std::size_t count, SharedSheet sheet) {
  clear();
  for (std::size_t i = 0; i < count; ++i) push_back(sheet);
}

void SheetList::resize(std::size_t count) {
  while (slots_.size() > count) pop_back();
  while (slots_.size() < count) push_back(nullptr);
}

// i must be below the size. Owning the run first keeps the change out of other lists.
SharedSheet& SheetList::slot_mut(std::size_t i) {
  const std::size_t r = run_of(i);
  return own(r).sheets[i - run_start(r)];
}

bool operator==(const SheetList& a, const SheetList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Compares pointers: two sheets with equal contents are different here.
    if (a[i] != b[i]) return false;
  }
  return true;
}

std::size_t common_front(const SheetList& a, const SheetList& b) {
  std::size_t r = 0;
  while (r < a.runs_.size() && r < b.runs_.size() && a.runs_[r] == b.runs_[r]) ++r;
  std::size_t i = a.run_start(r);
  const std::size_t most = std::min(a.size(), b.size());
  while (i < most && a[i] == b[i]) ++i;
  return i;
}

// Can overlap common_front: for lists [x] and [x, x] both give 1.
std::size_t common_back(const SheetList& a, const SheetList& b) {
  // Runs shared at the same distance from the end.
  std::size_t ra = a.runs_.size();
  std::size_t rb = b.runs_.size();
  while (ra > 0 && rb > 0 && a.runs_[ra - 1] == b.runs_[rb - 1] &&
         a.size() - a.run_start(ra - 1) == b.size() - b.run_start(rb - 1)) {
    --ra;
    --rb;
  }
  std::size_t k = ra < a.runs_.size() ? a.size() - a.run_start(ra) : 0;
  const std::size_t most = std::min(a.size(), b.size());
  while (k < most && a[a.size() - 1 - k] == b[b.size() - 1 - k]) ++k;
  return k;
}

}  // namespace quorvel::model
