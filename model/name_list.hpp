#pragma once
// The workbook's defined names: a list in creation order whose copies (each undo version, each edit's
// working copy) share everything, and whose change copies only what it touches. The names sit in
// leaves of 64 under branches of 64, so adding a name copies one leaf and one branch per level (a few
// hundred bytes, however long the list); an index beside the list, shared in the same way, finds a
// name by its text and scope without a scan.
//
// Reading never copies: `operator[]`, iteration, `find`. Writing goes through `push_back` and `set`;
// a change in the middle (`assign`, `erase_if`) builds the list again.
//
// A name may be held deferred: its formula text is made the first time the name is read whole, from
// a record of the caller's (a feature's store kept parsed, whose long text changes with each edit),
// so that an edit of the record costs what it changes and the text is made for the save alone.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::model {

struct DefinedName {
  std::string name;                  // as the user spelled it
  std::optional<std::size_t> scope;  // none: workbook-wide; else the index of the sheet it belongs to
  std::string formula;               // what the name refers to, without a leading "="
  std::string comment;               // empty when there is none
  bool hidden = false;               // hidden from the user's lists
  friend bool operator==(const DefinedName&, const DefinedName&) = default;
};

// A name whose formula text is made on first read. The text made must depend on the record alone:
// a record is shared by every copy of the list that holds it.
class DeferredName {
 public:
  // `head` is the name without its formula (the formula given is dropped).
  explicit DeferredName(DefinedName head);
  virtual ~DeferredName();
  DeferredName(const DeferredName&) = delete;
  DeferredName& operator=(const DeferredName&) = delete;

  // The name, scope, comment and hidden flag; the formula is empty.
  const DefinedName& head() const { return head_; }
  // The whole name, its formula made on the first call (from any thread).
  const DefinedName& name() const;

 protected:
  virtual std::string make_formula() const = 0;

 private:
  DefinedName head_;
  mutable std::once_flag made_;
  mutable DefinedName whole_;
};

class NameList {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = DefinedName;
    using difference_type = std::ptrdiff_t;
    using pointer = const DefinedName*;
    using reference = const DefinedName&;

    const_iterator() = default;
    reference operator*() const { return (*list_)[at_]; }
    pointer operator->() const { return &(*list_)[at_]; }
    reference operator[](difference_type n) const { return (*list_)[at_ + static_cast<std::size_t>(n)]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++at_;
      return was;
    }
    const_iterator& operator--() {
      --at_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator was = *this;
      --at_;
      return was;
    }
    const_iterator& operator+=(difference_type n) {
      at_ = static_cast<std::size_t>(static_cast<difference_type>(at_) + n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.at_ <=> b.at_; }

   private:
    friend class NameList;
    const_iterator(const NameList* list, std::size_t at) : list_(list), at_(at) {}
    const NameList* list_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;
  using value_type = DefinedName;
  using size_type = std::size_t;
  using reference = const DefinedName&;
  using const_reference = const DefinedName&;

  NameList();
  NameList(std::vector<DefinedName> names);  // NOLINT(google-explicit-constructor)
  NameList& operator=(std::vector<DefinedName> names);
  NameList(const NameList&) = default;
  NameList(NameList&&) noexcept = default;
  NameList& operator=(const NameList&) = default;
  NameList& operator=(NameList&&) noexcept = default;
  ~NameList() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const DefinedName& operator[](std::size_t i) const;
  const DefinedName& at(std::size_t i) const;
  const DefinedName& front() const { return (*this)[0]; }
  const DefinedName& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

  // The list as a vector of its own (a copy of every name).
  std::vector<DefinedName> to_vector() const;
  operator std::vector<DefinedName>() const { return to_vector(); }  // NOLINT(google-explicit-constructor)
  // The forms the list had as a shared vector: the list itself.
  const NameList& get() const { return *this; }
  const NameList& operator*() const { return *this; }
  const NameList* operator->() const { return this; }

  void push_back(DefinedName name);
  void push_back(std::shared_ptr<const DeferredName> name);
  // A vector of the names that is written back as the whole list when it goes (at the end of the
  // statement that made it, or of the loop it is the range of): for edits that are not a push_back
  // or a set, where building the list again costs no more than the edit.
  class Editor : public std::vector<DefinedName> {
   public:
    explicit Editor(NameList& list) : std::vector<DefinedName>(list.to_vector()), list_(list) {}
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;
    ~Editor() { list_ = std::move(static_cast<std::vector<DefinedName>&>(*this)); }
    using std::vector<DefinedName>::operator=;

   private:
    NameList& list_;
  };
  Editor mut() { return Editor(*this); }

  // Replaces the name at `i`.
  void set(std::size_t i, DefinedName name);
  void set(std::size_t i, std::shared_ptr<const DeferredName> name);
  // The deferred record of the name at `i`; nullptr when the name is held whole.
  const std::shared_ptr<const DeferredName>& deferred(std::size_t i) const;
  // The name at `i` without making a deferred formula: whole, or a deferred name's head.
  const DefinedName& head(std::size_t i) const;
  // The positions of every name whose text equals `name` (ASCII letters of either case alike),
  // whatever its scope, in list order.
  std::vector<std::size_t> find_all(std::string_view name) const;
  // Removes the names at the positions (ascending); deferred names stay deferred.
  void erase_at(const std::vector<std::size_t>& positions);
  // Removes the names the predicate holds for; returns how many went.
  template <class Pred>
  std::size_t erase_if(Pred&& pred) {
    std::vector<DefinedName> kept;
    kept.reserve(size_);
    for (const DefinedName& n : *this) {
      if (!pred(n)) kept.push_back(n);
    }
    const std::size_t removed = size_ - kept.size();
    if (removed != 0) *this = std::move(kept);
    return removed;
  }

  // The first name of exactly that scope whose text equals `name` (ASCII letters of either case
  // alike), else npos.
  std::size_t find(std::string_view name, std::optional<std::size_t> scope) const;

  // Whether both lists are one list (neither changed since one was copied from the other).
  bool shares_storage_with(const NameList& other) const { return root_ == other.root_ && index_ == other.index_; }

  friend bool operator==(const NameList& a, const NameList& b);

  struct Node;
  struct IndexGroup;

 private:
  std::shared_ptr<const Node> root_;
  std::shared_ptr<const IndexGroup> index_;
  std::size_t size_ = 0;
  unsigned shift_ = 0;  // the bit shift of the root's level: 0 for a leaf

  struct Entry {
    DefinedName name;  // a deferred name's head
    std::shared_ptr<const DeferredName> deferred;
  };
  void assign_entries(std::vector<Entry> entries);
  void push_entry(DefinedName name, std::shared_ptr<const DeferredName> deferred);
  void set_entry(std::size_t i, DefinedName name, std::shared_ptr<const DeferredName> deferred);
  void index_add(const DefinedName& name, std::size_t position);
  void index_remove(const DefinedName& name, std::size_t position);
};

// A name scoped to the sheet, else a workbook-wide one; names scoped to other sheets are never found.
const DefinedName* find_defined_name(const NameList& names, std::string_view name, std::size_t sheet_index);

}  // namespace quorvel::model
