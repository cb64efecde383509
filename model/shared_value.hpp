#pragma once
// A value shared between copies of its holder and copied on first write.
//
// The workbook holds its tables (names, styles, theme, custom lists, named cell styles) in these, so
// a copy of the workbook (an undo version, a transaction's working copy) shares them instead of
// copying them; the first change in one copy duplicates the value for that copy only.
//
//   const StyleTable& t = workbook.styles;            // read: converts, never copies
//   workbook.styles->styles.size();                   // read through -> or *
//   intern_style(workbook.styles.mut(), style);       // write: copies first while another copy holds it
//   workbook.theme = read_theme(part);                // replace the whole value
//
// The reference that `mut()` gives stays valid until this holder is copied, assigned or written
// through another call; keep it no longer than the write it is taken for.

#include <concepts>
#include <memory>
#include <utility>

namespace quorvel::model {

template <class T>
class SharedValue {
 public:
  SharedValue() : ptr_(std::make_shared<T>()) {}
  SharedValue(T value) : ptr_(std::make_shared<T>(std::move(value))) {}  // NOLINT(google-explicit-constructor)

  SharedValue& operator=(T value) {
    ptr_ = std::make_shared<T>(std::move(value));
    return *this;
  }

  // Read access; never copies.
  const T& get() const { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  const T* operator->() const { return ptr_.get(); }
  operator const T&() const { return *ptr_; }  // NOLINT(google-explicit-constructor)
  // A held list can be walked directly: `for (const DefinedName& n : workbook.names)`.
  auto begin() const
    requires requires(const T& t) { t.begin(); }
  {
    return ptr_->begin();
  }
  auto end() const
    requires requires(const T& t) { t.end(); }
  {
    return ptr_->end();
  }

  // Write access: makes the value private to this holder first (copies it while it is shared).
  T& mut() {
    if (ptr_.use_count() > 1) ptr_ = std::make_shared<T>(*ptr_);
    // Values are made only here, as non-const objects, and the holder gives out no weak handles, so a
    // count of one means nobody else can observe the value and writing it in place is sound.
    return const_cast<T&>(*ptr_);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  }

  // Whether both holders see the same allocation.
  bool shares_storage_with(const SharedValue& other) const { return ptr_ == other.ptr_; }

  friend bool operator==(const SharedValue& a, const SharedValue& b)
    requires std::equality_comparable<T>
  {
    return a.ptr_ == b.ptr_ || *a.ptr_ == *b.ptr_;
  }
  friend bool operator==(const SharedValue& a, const T& b)
    requires std::equality_comparable<T>
  {
    return *a.ptr_ == b;
  }

 private:
  std::shared_ptr<const T> ptr_;
};

}  // namespace quorvel::model
