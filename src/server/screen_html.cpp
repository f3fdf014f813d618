// Screen cells into spans.
#include "server/screen_html.h"

#include <algorithm>

#include "common/cp437.h"
#include "server/html_text.h"

namespace letrdril::server {

// Rows and columns count from 1. A `rows` above the screen's height is cut to it, and zero gives
// an empty <pre>.
std::string ScreenHtml(const Screen& screen, const std::string& label, int rows) {
  std::string html = "<pre class=\"screen\" role=\"img\" aria-label=\"" + Escape(label) + "\">";
  for (int row = 1; row <= std::min(rows, kScreenRows); ++row) {
    int open = -1;  // the attribute of the open span
    for (int column = 1; column <= kScreenColumns; ++column) {
      const ScreenCell& cell = screen.cell(row, column);
      const int attribute = cell.attribute & 0x7F;  // no blinking on the teacher's page
      // The -1 at the start of a row matches no attribute, so the first cell opens a span.
      // Attribute 0x1F gives "f15 b1": low four bits, then the next three.
      if (attribute != open) {
        if (open >= 0) html += "</span>";
        html += "<span class=\"f" + std::to_string(attribute & 15) + " b" +
                std::to_string((attribute >> 4) & 7) + "\">";
        open = attribute;
      }
      std::string character;
      AppendUtf8ForCp437(cell.code, character);
      html += Escape(character);
    }
    html += "</span>\n";
  }
  return html + "</pre>";
}

}  // namespace letrdril::server
