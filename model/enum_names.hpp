#pragma once
// Variant names of the model's enumerations: the names the workbook's JSON form writes and reads, in
// declaration order (which is also the order in which "unknown variant" messages list them).
//
// Each enumeration (and each std::variant that plays the part of an enumeration with content) has a
// specialisation of VariantNames holding its names; name_of, variant_names and enum_from_name work
// from that one table.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace quorvel::model {

template <class T>
struct VariantNames;  // specialised next to each type: static constexpr std::array<std::string_view, N> names

// All names of T, in declaration order.
template <class T>
constexpr std::span<const std::string_view> variant_names() {
  return std::span<const std::string_view>(VariantNames<T>::names);
}

// The name of an enumerator; the empty text for a value outside the enumeration.
template <class E>
  requires std::is_enum_v<E>
constexpr std::string_view name_of(E value) {
  const auto& names = VariantNames<E>::names;
  const auto i = static_cast<std::size_t>(value);
  return i < names.size() ? names[i] : std::string_view{};
}

// The name of the alternative a variant holds.
template <class V>
  requires(!std::is_enum_v<V>) && requires(const V& v) { v.index(); }
constexpr std::string_view name_of(const V& value) {
  const auto& names = VariantNames<V>::names;
  const auto i = value.index();
  return i < names.size() ? names[i] : std::string_view{};
}

// The position of `name` in `names`, compared exactly (case counts, nothing trimmed).
constexpr std::optional<std::size_t> index_of_name(std::span<const std::string_view> names,
                                                   std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

// The enumerator named exactly `name`, or nothing.
template <class E>
  requires std::is_enum_v<E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
  if (auto i = index_of_name(variant_names<E>(), name)) return static_cast<E>(*i);
  return std::nullopt;
}

}  // namespace quorvel::model
