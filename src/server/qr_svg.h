// A class link as a QR code, drawn by libqrencode, as an SVG picture: dark
// modules on white with the standard quiet zone, for a device's camera.
#pragma once

#include <optional>
#include <string>

namespace letrdril::server {

// None when the text is too long for a QR code.
std::optional<std::string> QrSvg(const std::string& text);

}  // namespace letrdril::server
