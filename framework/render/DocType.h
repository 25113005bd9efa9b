#pragma once
// The document type line of a page: its default, the one check every setter of a
// document type makes, and whether a document type is HTML5. Pure functions.
#include <string>
#include <string_view>

namespace orv {

inline constexpr std::string_view kDefaultDocType = "<!DOCTYPE HTML>";

// HTML5: empty or "<!DOCTYPE HTML>" in any letter case.
bool isHtml5DocType(std::string_view docType);

// The error text for a document type (already trimmed) that is no declaration: it must
// start with "<!DOCTYPE" (in any letter case when `ignoreCase`, else exactly so: the
// server controller's setting) and end with ">". Empty when it is one, or empty.
std::string docTypeFault(std::string_view docType, bool ignoreCase);

}  // namespace orv
