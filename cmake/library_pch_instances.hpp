// Read only through the precompiled header of the driving libraries that link the model
// (cmake/quorvel.cmake, QUORVEL_PCH_CODEGEN): uses of the standard and JSON templates that most of
// their units instantiate, so that the header makes them and its own object holds their code once,
// instead of every unit generating a copy (at -O0 every copy is compiled). Nothing calls these
// functions. Taken from the copies found most often in those libraries' objects.
#pragma once

#include "json_pch_instances.hpp"

#include <charconv>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::library_pch {

inline void text_instances(std::string& text, std::string_view view, const char* chars, std::size_t at) {
  std::string copy = text;
  copy = text;
  copy = view;
  copy = chars;
  copy = std::move(text);
  copy.assign(view);
  copy.append(view);
  copy.append(chars);
  copy.append(at, ' ');
  copy += view;
  copy += 'x';
  copy.push_back('x');
  copy.insert(at, view);
  copy.replace(at, at, view);
  copy.erase(at, at);
  copy.resize(at);
  copy.reserve(at);
  (void)copy.substr(at, at);
  (void)copy.find(view);
  (void)copy.find('x');
  (void)copy.rfind('x');
  (void)copy.compare(view);
  (void)(copy == view);
  (void)(copy + view.data());
  (void)(copy + copy);
  (void)std::string(view);
  (void)std::string(chars);
  (void)std::string(at, 'x');
  (void)std::string(copy.begin(), copy.end());
  (void)view.substr(at, at);
  (void)view.compare(chars);
  char buffer[32];
  (void)std::to_chars(buffer, buffer + 32, 1u);
  (void)std::to_chars(buffer, buffer + 32, 1ul);
  (void)std::to_chars(buffer, buffer + 32, 1);
  (void)std::to_chars(buffer, buffer + 32, 1l);
  (void)std::to_string(1);
  (void)std::to_string(1u);
  (void)std::to_string(1ul);
  auto shared = std::make_shared<const std::string>(text);
  std::shared_ptr<const std::string> other = shared;
  other.reset();
}

template <class T>
inline void vector_instances(std::vector<T>& values, const T& value) {
  std::vector<T> copy = values;
  copy = values;
  copy = std::move(values);
  copy.push_back(value);
  copy.emplace_back(value);
  copy.insert(copy.begin(), value);
  copy.insert(copy.end(), values.begin(), values.end());
  copy.erase(copy.begin());
  copy.resize(1);
  copy.reserve(2);
  (void)(copy == values);
}

inline void container_instances(std::string& text) {
  std::vector<std::string> texts;
  vector_instances(texts, text);
  texts.emplace_back("x");
  texts.emplace_back(std::string_view(text));
  std::vector<std::pair<std::string, std::string>> pairs;
  vector_instances(pairs, std::pair<std::string, std::string>(text, text));
  std::vector<unsigned char> bytes;
  vector_instances(bytes, static_cast<unsigned char>(0));
  std::vector<unsigned int> words;
  vector_instances(words, 0u);
  std::vector<std::size_t> sizes;
  vector_instances(sizes, std::size_t{0});
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  vector_instances(spans, std::pair<std::size_t, std::size_t>{});
  std::vector<int> numbers;
  vector_instances(numbers, 0);
  std::vector<double> reals;
  vector_instances(reals, 0.0);
  std::vector<bool> flags;
  vector_instances(flags, true);
  std::map<std::string, std::string> names;
  names[text] = text;
  (void)names.find(text);
  names.erase(text);
  std::map<std::string, int> counts;
  counts[text] = 1;
  (void)counts.find(text);
}

}  // namespace quorvel::library_pch
