// STUB: replaced by the decoder implementation.
#include "platform/key_decoder.h"

namespace letrdril {
void KeyDecoder::Feed(std::string_view, std::vector<KeyEvent>&) {}
void KeyDecoder::Timeout(std::vector<KeyEvent>&) { held_.clear(); }
}  // namespace letrdril
