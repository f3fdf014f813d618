// Keys reported by number: the kitty keyboard protocol's CSI ... u form and
// the CSI 27;mods;code~ form of terminals that modify other keys. Both name a
// key by its Unicode code (or a private-use number for keys that type
// nothing) and add the modifiers apart, so Ctrl and Shift are applied here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "console/key.h"
#include "terminal/keys/key_sequence.h"

namespace letrdril {

// CSI key:shifted:base ; mods:event ; text u. Releases give nothing.
void DecodeKittyKey(const ControlSequence& sequence, std::vector<KeyEvent>& out);

// CSI 27 ; mods ; code ~ (the code already has Shift applied).
void DecodeModifiedKey(const ControlSequence& sequence, std::vector<KeyEvent>& out);

// The key with Unicode (or private-use) number `key`, `shifted` and `base`
// its alternate numbers (0: not given), `modifiers` the protocol's bits
// (shift 1, alt 2, ctrl 4, ..., caps lock 64), `text` what the key types.
void DecodeKeyNumber(std::int32_t key, std::int32_t shifted, std::int32_t base,
                     std::uint32_t modifiers, std::span<const std::int32_t> text,
                     std::vector<KeyEvent>& out);

}  // namespace letrdril
