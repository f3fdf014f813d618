// libqrencode's modules as SVG rectangles.
#include "server/qr_svg.h"

#include <qrencode.h>

#include <memory>

namespace letrdril::server {

// Encodes the text with libqrencode at the smallest version that fits, then draws each dark module
// as a unit square in one SVG path over a white background.
std::optional<std::string> QrSvg(const std::string& text) {
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!code) return std::nullopt;
  constexpr int kQuiet = 4;  // modules of white around the code
  const int width = code->width;
  // The smallest code is 21 modules wide, which makes a picture 29 units wide.
  const int size = width + 2 * kQuiet;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                    std::to_string(size) + " " + std::to_string(size) +
                    "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" "
                    "fill=\"#fff\"/><path fill=\"#000\" d=\"";
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      // Bit 0 of each module's byte: dark.
      if (code->data[y * width + x] & 1) {
        // The module at 0, 0 becomes "M4 4h1v1h-1z": move past the margin, then trace a closed
        // square.
        svg += 'M';
        svg += std::to_string(x + kQuiet);
        svg += ' ';
        svg += std::to_string(y + kQuiet);
        svg += "h1v1h-1z";
      }
    }
  }
  return svg + "\"/></svg>\n";
}

}  // namespace letrdril::server
