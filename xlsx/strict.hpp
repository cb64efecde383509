#pragma once
// The strict reader of package metadata ([Content_Types].xml and the relationships parts) used to
// tell a binary workbook package: namespace-aware, refusing a DOCTYPE, text outside the root,
// mismatched end tags and malformed attributes, and stopping at the first bad relationship.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/package.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

// One child of the metadata root: its local name and its unprefixed attributes.
struct MetadataElement {
  std::string name;
  std::vector<XmlAttribute> attributes;
};

inline constexpr std::string_view CONTENT_TYPES_PART = "[Content_Types].xml";

core::Result<std::vector<MetadataElement>, FileError> read_package_metadata(std::string_view bytes,
                                                                            std::string_view expected_namespace,
                                                                            std::string_view root_name);
core::Result<std::vector<MetadataElement>, FileError> read_content_types(Package& package);
// The relationships of `source_part` ("" for the package's own), types folded by their prefix.
core::Result<std::vector<Relationship>, FileError> read_relationships(Package& package, std::string_view source_part);
core::Result<std::string, FileError> read_required_part(Package& package, std::string_view name);

}  // namespace quorvel::xlsx
