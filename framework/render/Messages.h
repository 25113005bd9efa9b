#pragma once
// Texts of the render layer that reach the page's author or the log.
#include <string_view>

namespace orv::messages {

// Appended to the message of an error raised while a tag's contents are written,
// followed by the tag's name.
inline constexpr std::string_view kTagErrorSuffix = "\r\n Tag: ";
// A document type that is no declaration.
inline constexpr std::string_view kDocTypeMustStart =
    "Invalid value for DocType property: DocType must start with \"<!DOCTYPE\"";
inline constexpr std::string_view kDocTypeMustEnd =
    "Invalid value for DocType property: DocType must end with \">\"";
// Preceded by the class name of a layout that cannot write a document.
inline constexpr std::string_view kProcessNotImplemented =
    ": Method Process is not implemented in this class";

}  // namespace orv::messages
