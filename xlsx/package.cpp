#include "xlsx/package.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "xlsx/utf8.hpp"

namespace quorvel::xlsx {

using core::Err;

struct PackageOpener {
  static core::Result<Package, FileError> open(std::string_view bytes, std::shared_ptr<const std::string> owner) {
    return index(bytes, std::move(owner), ZipArchive::open(bytes));
  }

  static core::Result<Package, FileError> index(std::string_view bytes, std::shared_ptr<const std::string> owner,
                                                core::Result<ZipArchive, std::string> archive) {
    if (!archive) return Err{FileError{FileError::Zip, std::move(archive.error())}};
    if (archive->size() > ENTRY_LIMIT) {
      return Err{FileError{FileError::TooLarge, std::to_string(archive->size()) + " zip entries"}};
    }
    Package package;
    package.owner_ = std::move(owner);
    package.bytes_ = bytes;
    package.archive_ = std::move(*archive);
    const std::size_t n = package.archive_.size();
    package.names_.reserve(n);
    package.index_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view raw = package.archive_.entry(i).raw_name;
      package.names_.push_back(core::is_valid_utf8(raw) ? std::string(raw) : cp437_to_utf8(raw));
      package.index_.emplace(normalize_part_name(package.names_.back()), i);  // the first of a name wins
    }
    return package;
  }
};

std::optional<std::size_t> Package::find_entry(std::string_view part_name) const {
  const auto it = index_.find(normalize_part_name(part_name));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

core::Result<Package, FileError> open_package(std::string_view bytes) { return PackageOpener::open(bytes, nullptr); }

core::Result<Package, FileError> open_package(std::string_view bytes, core::Result<ZipArchive, std::string> archive) {
  return PackageOpener::index(bytes, nullptr, std::move(archive));
}

core::Result<Package, FileError> open_package(std::shared_ptr<const std::string> bytes) {
  const std::string_view view = bytes ? std::string_view(*bytes) : std::string_view();
  return PackageOpener::open(view, std::move(bytes));
}

struct PartReader {
  // Reads the part through `decode(data, max_bytes)`, which gives a string or a ByteBuffer.
  template <class Bytes, class Decode>
  static core::Result<std::optional<Bytes>, FileError> read(Package& package, std::string_view name,
                                                            std::uint64_t limit, Decode&& decode) {
    const bool big = limit > PART_LIMIT;
    limit = std::min(limit, big ? BIG_PART_LIMIT : PART_LIMIT);
    const auto found = package.find_entry(name);
    if (!found) return std::optional<Bytes>{};
    auto data = package.archive_.open_entry(*found);
    if (!data) return Err{FileError{FileError::Zip, std::string(name) + ": " + data.error()}};
    // Past the ordinary limit a part may only be as large as its compressed bytes allow.
    const std::uint64_t inflatable =
        big ? std::max<std::uint64_t>(PART_LIMIT, std::uint64_t(data->compressed.size()) * BOMB_RATIO) : limit;
    if (data->declared_size > limit || data->declared_size > inflatable) {
      return Err{FileError{FileError::TooLarge,
                           std::string(name) + " expands to " + std::to_string(data->declared_size) + " bytes"}};
    }
    std::uint64_t remaining = 0;
    if (big) {
      remaining = package.total_read_ < BIG_PACKAGE_LIMIT ? BIG_PACKAGE_LIMIT - package.total_read_ : 0;
    } else {
      remaining = package.bytes_read_ < PACKAGE_LIMIT ? PACKAGE_LIMIT - package.bytes_read_ : 0;
    }
    const std::uint64_t cap = std::min({remaining, limit, inflatable});
    auto bytes = decode(*data, cap + 1);
    if (!bytes) return Err{FileError{FileError::Zip, std::string(name) + ": " + bytes.error()}};
    if (bytes->size() > cap) {
      if (remaining < std::min(limit, inflatable)) {
        return Err{FileError{FileError::TooLarge, big ? "package expands to more than 8 GiB"
                                                      : "package expands to more than 256 MiB"}};
      }
      // A bomb is told apart from a large part by the ordinary limit it passed.
      const std::uint64_t told = inflatable < limit ? PART_LIMIT : limit;
      return Err{FileError{FileError::TooLarge,
                           std::string(name) + " expands to more than " + std::to_string(told) + " bytes"}};
    }
    if (!big) package.bytes_read_ += bytes->size();
    package.total_read_ += bytes->size();
    return std::optional<Bytes>(std::move(*bytes));
  }
};

core::Result<std::optional<std::string>, FileError> read_part(Package& package, std::string_view name,
                                                              std::uint64_t limit) {
  if (limit > PART_LIMIT) {
    auto buffer = read_part_buffer(package, name, limit);
    if (!buffer) return Err{std::move(buffer.error())};
    if (!*buffer) return std::optional<std::string>{};
    return std::optional<std::string>(std::string((*buffer)->view()));
  }
  return PartReader::read<std::string>(package, name, limit, [](const ZipEntryData& data, std::uint64_t max_bytes) {
    const auto reserve = static_cast<std::size_t>(std::min(data.declared_size, FIRST_BUFFER));
    return zip_read(data, max_bytes, reserve);
  });
}

core::Result<std::optional<ByteBuffer>, FileError> read_part_buffer(Package& package, std::string_view name,
                                                                    std::uint64_t limit) {
  return PartReader::read<ByteBuffer>(package, name, limit, [](const ZipEntryData& data, std::uint64_t max_bytes) {
    return zip_read_buffer(data, max_bytes);
  });
}

bool part_exists(const Package& package, std::string_view name) { return package.find_entry(name).has_value(); }

core::Result<std::optional<XmlElement>, FileError> read_xml_part(Package& package, std::string_view name) {
  auto bytes = read_part_buffer(package, name, PART_LIMIT);
  if (!bytes) return Err{std::move(bytes.error())};
  if (!*bytes) return std::optional<XmlElement>{};
  auto root = parse_xml_tree((*bytes)->view());
  if (!root) {
    FileError e = std::move(root.error());
    if (e.kind == FileError::Xml) e.message = std::string(name) + ": " + e.message;
    return Err{std::move(e)};
  }
  return std::optional<XmlElement>(std::move(*root));
}

std::string normalize_part_name(std::string_view name) {
  std::size_t start = 0;
  // Backslashes become slashes first, so a leading backslash counts as a leading slash.
  while (start < name.size() && (name[start] == '/' || name[start] == '\\')) ++start;
  std::string out(name.substr(start));
  for (char& c : out) {
    if (c == '\\') {
      c = '/';
    } else if (c >= 'A' && c <= 'Z') {
      c = char(c - 'A' + 'a');
    }
  }
  return out;
}

PartNameSplit split_part_name(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return PartNameSplit{std::nullopt, name};
  return PartNameSplit{name.substr(0, slash), name.substr(slash + 1)};
}

std::string relationships_part_name(std::string_view part_name) {
  const PartNameSplit split = split_part_name(part_name);
  std::string out;
  if (split.folder && !split.folder->empty()) {
    out.append(*split.folder);
    out += '/';
  }
  out += "_rels/";
  out.append(split.file);
  out += ".rels";
  return out;
}

std::string join_part_name(std::string_view folder, std::string_view target) {
  std::string t(target);
  std::replace(t.begin(), t.end(), '\\', '/');
  if (const std::size_t hash = t.find('#'); hash != std::string::npos) t.resize(hash);

  std::vector<std::string_view> segments;
  auto split_into = [](std::string_view text, auto&& each) {
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('/', start);
      if (end == std::string_view::npos) end = text.size();
      each(text.substr(start, end - start));
      start = end + 1;
    }
  };
  if (t.empty() || t.front() != '/') {
    split_into(folder, [&](std::string_view piece) {
      if (!piece.empty()) segments.push_back(piece);
    });
  }
  split_into(t, [&](std::string_view piece) {
    if (piece.empty() || piece == ".") return;
    if (piece == "..") {
      if (!segments.empty()) segments.pop_back();
      return;
    }
    segments.push_back(piece);
  });
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out.append(segments[i]);
  }
  return out;
}

core::Result<std::vector<Relationship>, FileError> read_part_relationships(Package& package,
                                                                           std::string_view source_part) {
  std::vector<Relationship> list;
  auto bytes = read_part_buffer(package, relationships_part_name(source_part), PART_LIMIT);
  if (!bytes) return Err{std::move(bytes.error())};
  if (!*bytes) return list;
  auto root = parse_xml_tree((*bytes)->view());
  if (!root) return list;  // a damaged relationships part counts as an absent one
  const std::string_view folder = split_part_name(source_part).folder.value_or(std::string_view());
  for (const XmlElement& el : root->children) {
    if (el.name != "Relationship" || el.attributes.empty()) continue;
    const auto id = xml_attr(el, "Id");
    if (!id) continue;
    const auto target = xml_attr(el, "Target");
    if (!target) continue;
    Relationship rel;
    rel.id = std::string(*id);
    if (const auto type = xml_attr(el, "Type")) {
      const std::size_t slash = type->rfind('/');
      rel.rel_type = std::string(slash == std::string_view::npos ? *type : type->substr(slash + 1));
    }
    const auto mode = xml_attr(el, "TargetMode");
    rel.external = mode && core::equals_ascii_nocase(*mode, "External");
    rel.target = rel.external ? std::string(*target) : join_part_name(folder, *target);
    list.push_back(std::move(rel));
  }
  return list;
}

std::vector<Relationship> relationships_except_ids(const std::vector<Relationship>& relationships,
                                                   const std::unordered_set<std::string>& ids) {
  std::vector<Relationship> out;
  for (const auto& rel : relationships) {
    if (ids.count(rel.id) == 0) out.push_back(rel);
  }
  return out;
}

void queue_internal_targets(std::deque<std::string>& queue, const std::vector<Relationship>& relationships) {
  for (const auto& rel : relationships) {
    if (!rel.external) queue.push_back(normalize_part_name(rel.target));
  }
}

}  // namespace quorvel::xlsx
