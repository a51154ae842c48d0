#pragma once
// Local file names from the bytes of a text/uri-list drop. Names are kept as
// the file system's bytes: percent escapes are decoded to bytes, never through
// a text codec, so a name that is not valid UTF-8 survives unchanged.

#include <QByteArray>
#include <string>
#include <vector>

// The names of the file: URLs of the list (local host only), in list order.
std::vector<std::string> LocalFileNamesFromUriList(const QByteArray& uriList);

// Decodes %XX escapes to bytes; a "%" not followed by two hex digits stays.
std::string PercentDecode(const std::string& text);
