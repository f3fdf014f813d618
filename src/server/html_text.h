// Text into HTML: every name and word that comes from outside (a child's
// name above all) goes through Escape, so it is shown as text and never
// read as markup; and the few forms the teacher's page needs, decoded.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "console/text.h"

namespace letrdril::server {

// & < > " ' as character references.
std::string Escape(std::string_view text);
// Code page 437 bytes as UTF-8 (the pictures of 1 to 31 and 127 included).
std::string Utf8Name(const Text& cp437);
// %XX and + decoded; invalid escapes are kept as they stand.
std::string UrlDecode(std::string_view text);
std::string UrlEncode(std::string_view text);
// An application/x-www-form-urlencoded body or query, name to value.
std::map<std::string, std::string> ParseForm(std::string_view body);

}  // namespace letrdril::server
