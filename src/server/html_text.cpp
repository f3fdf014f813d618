// Escaping and form decoding.
#include "server/html_text.h"

#include "common/cp437.h"

namespace letrdril::server {

// Converts text for use in pages, links and forms, with functions that keep no state. Escape and
// UrlEncode write text for HTML and URLs; ParseForm splits a form into pairs and has UrlDecode
// decode each half.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Utf8Name(const Text& cp437) {
  std::string out;
  // Where char is signed, bytes from 128 up would be negative without the cast.
  for (const char c : cp437) AppendUtf8ForCp437(static_cast<std::uint8_t>(c), out);
  return out;
}

std::string UrlDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto hex = [](char c) {
      return c >= '0' && c <= '9'   ? c - '0'
             : c >= 'a' && c <= 'f' ? c - 'a' + 10
             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                    : -1;
    };
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
               hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, so that the shift gives an index from 0 to 15: the bytes C3 A9 become "%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::map<std::string, std::string> ParseForm(std::string_view body) {
  std::map<std::string, std::string> fields;
  while (!body.empty()) {
    const std::size_t end = body.find('&');
    const std::string_view pair = body.substr(0, end);
    const std::size_t equals = pair.find('=');
    // Split first, decoded second: an encoded %26 or %3D stays part of its name or value.
    const std::string name = UrlDecode(pair.substr(0, equals));
    const std::string value =
        equals == std::string_view::npos ? std::string() : UrlDecode(pair.substr(equals + 1));
    // The first of several equal names wins: "a=1&a=2" gives 1.
    fields.try_emplace(name, value);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
  }
  return fields;
}

}  // namespace letrdril::server
