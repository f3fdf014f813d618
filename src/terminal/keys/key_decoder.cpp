// The byte-level state machine of the key decoder: plain bytes and UTF-8,
// the Esc prefix, CSI and SS3 sequences collected into a ControlSequence,
// and the strings and reports that are swallowed. What a finished sequence
// means is looked up in key_legacy.cpp and key_kitty.cpp.
#include "terminal/keys/key_decoder.h"

#include "common/cp437.h"
#include "common/text_keys.h"
#include "common/utf8.h"
#include "terminal/keys/key_legacy.h"
#include "terminal/keys/key_requests.h"

namespace letrdril {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCan = 0x18;  // cancels a sequence or string
constexpr unsigned char kSub = 0x1A;  // likewise
constexpr unsigned char kDel = 0x7F;
// Longer sequences are still read to their end but mean nothing.
constexpr int kMaxSequenceBytes = 128;

// A plain byte below 128 as a key: DEL and ^H are both Backspace (8), CR is
// Enter (13), LF is Ctrl-J (10), other control bytes are their codes.
KeyEvent ByteKey(unsigned char byte) {
  return KeyEvent::Character(byte == kDel ? std::uint8_t{8} : byte);
}

bool IsStringIntroducer(unsigned char byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::vector<KeyEvent>& out) {
  for (const char byte : bytes) Step(static_cast<unsigned char>(byte), out);
}

void KeyDecoder::Step(unsigned char byte, std::vector<KeyEvent>& out) {
  switch (state_) {
    case State::kGround:
      Ground(byte, out);
      return;
    case State::kEscape:
      Escape(byte, out);
      return;
    case State::kSequence:
      Sequence(byte, out);
      return;
    case State::kLinuxFunction:
      state_ = State::kGround;
      if (byte >= 0x40 && byte <= 0x7E) {
        const bool alt = alt_;
        alt_ = false;
        if (const auto key = LinuxConsoleFunctionKey(static_cast<char>(byte))) Emit(*key, alt, out);
      } else {
        alt_ = false;
        Step(byte, out);  // cut short: the byte is read afresh
      }
      return;
    case State::kString:
      String(byte);
      return;
    case State::kSkip:
      if (--skip_ == 0) state_ = State::kGround;
      return;
  }
}

void KeyDecoder::Ground(unsigned char byte, std::vector<KeyEvent>& out) {
  if (utf8_needed_ > 0) {
    if (byte >= utf8_low_ && byte <= utf8_high_) {
      utf8_value_ = (utf8_value_ << 6) | (byte & 0x3Fu);
      utf8_low_ = 0x80;
      utf8_high_ = 0xBF;
      if (--utf8_needed_ == 0) {
        const bool alt = alt_;
        alt_ = false;
        Typed(utf8_value_, alt, out);
      }
      return;
    }
    // Malformed: the character so far is dropped, this byte read afresh.
    utf8_needed_ = 0;
    alt_ = false;
  }
  if (byte == kEsc) {
    state_ = State::kEscape;
    return;
  }
  if (byte < 0x80) {
    const bool alt = alt_;
    alt_ = false;
    Emit(ByteKey(byte), alt, out);
    return;
  }
  if (charset_ != Charset::kUtf8) {  // one byte, one character
    const bool alt = alt_;
    alt_ = false;
    Typed(byte, alt, out);
    return;
  }
  // A lead byte, with the range of the byte after it (common/utf8.h); a stray
  // continuation or a byte that begins no character is ignored.
  if (const std::optional<Utf8Start> start = Utf8Lead(byte)) {
    utf8_needed_ = start->continuation_bytes;
    utf8_value_ = start->value;
    utf8_low_ = start->second_low;
    utf8_high_ = start->second_high;
  } else {
    alt_ = false;
  }
}

void KeyDecoder::Typed(char32_t character, bool alt, std::vector<KeyEvent>& out) {
  // C1 controls are never typed: they are Alt with a control character, as
  // a terminal that sends Alt as the eighth bit makes them (Ctrl-Alt-S is
  // U+0093). So are Latin-1 characters from such a terminal (Alt-a is á).
  const bool eighth_bit = character >= 0x80 && character <= 0x9F;
  if (eighth_bit || (eighth_bit_alt_ && character >= 0xA0 && character <= 0xFF)) {
    Emit(ByteKey(static_cast<unsigned char>(character - 0x80)), true, out);
    return;
  }
  // A character code page 437 cannot hold, or one of a set we cannot read,
  // is refused (the line editor beeps).
  if (charset_ == Charset::kAscii && character >= 0x80) {
    Emit(KeyEvent::Named(KeyName::kRefusedCharacter), alt, out);
    return;
  }
  Emit(TypedKey(character), alt, out);
}

void KeyDecoder::Escape(unsigned char byte, std::vector<KeyEvent>& out) {
  const bool after_string = after_string_;
  after_string_ = false;
  if (byte == '[' || byte == 'O') {
    StartSequence(static_cast<char>(byte));
    return;
  }
  if (IsStringIntroducer(byte)) {
    state_ = State::kString;
    string_introducer_ = static_cast<char>(byte);
    string_ends_on_bel_ = byte == ']';
    string_empty_ = true;
    string_length_ = 0;
    return;
  }
  if (byte == kEsc) {
    // Esc Esc: Alt with what follows (rxvt sends Alt-Up as ESC ESC [ A);
    // a third Esc makes the first two Alt-Esc.
    if (alt_) Emit(KeyEvent::Character(kEsc), true, out);
    alt_ = !alt_;
    return;
  }
  if (byte == '\\' && after_string) {  // ESC \ ended a string
    state_ = State::kGround;
    alt_ = false;
    FinishString();
    return;
  }
  // Esc before any other byte is Alt with its key: ESC a, ESC 0x03, ESC é.
  state_ = State::kGround;
  alt_ = true;
  Ground(byte, out);
}

void KeyDecoder::StartSequence(char introducer) {
  state_ = State::kSequence;
  sequence_.introducer = introducer;
  sequence_.marker = 0;
  sequence_.intermediate = 0;
  sequence_.final = 0;
  sequence_.malformed = false;
  sequence_.count = 0;
  for (auto& param : sequence_.values) param.fill(ControlSequence::kEmpty);
  sequence_bytes_ = 0;
  param_ = 0;
  sub_ = 0;
}

void KeyDecoder::Sequence(unsigned char byte, std::vector<KeyEvent>& out) {
  ControlSequence& s = sequence_;
  // rxvt ends Shift with an editing key in '$' (CSI 2$), a byte that is
  // otherwise an intermediate; after one bare number it is taken as final.
  const bool rxvt_shift = byte == '$' && s.introducer == '[' && s.marker == 0 &&
                          s.intermediate == 0 && s.count == 1 && sub_ == 0;
  if ((byte >= 0x40 && byte <= 0x7E) || rxvt_shift) {
    FinishSequence(byte, out);
    return;
  }
  if (++sequence_bytes_ > kMaxSequenceBytes) s.malformed = true;
  if (byte >= '0' && byte <= ';') {
    if (s.intermediate != 0) s.malformed = true;  // parameters after intermediates
    if (s.count == 0) s.count = 1;
    if (byte == ';') {
      if (param_ + 1 >= ControlSequence::kMaxParams) {
        s.malformed = true;
      } else {
        s.count = ++param_ + 1;
        sub_ = 0;
      }
    } else if (byte == ':') {
      if (sub_ + 1 >= ControlSequence::kMaxSubParams) {
        s.malformed = true;
      } else {
        ++sub_;
      }
    } else if (!s.malformed) {
      std::int32_t& value =
          s.values[static_cast<std::size_t>(param_)][static_cast<std::size_t>(sub_)];
      const std::int32_t digit = byte - '0';
      value = value == ControlSequence::kEmpty ? digit : value * 10 + digit;
      if (value > ControlSequence::kMaxValue) value = ControlSequence::kMaxValue;
    }
    return;
  }
  if (byte >= 0x3C && byte <= 0x3F) {  // < = > ?
    if (sequence_bytes_ == 1) {
      s.marker = static_cast<char>(byte);
    } else {
      s.malformed = true;
    }
    return;
  }
  if (byte >= 0x20 && byte <= 0x2F) {
    s.intermediate = static_cast<char>(byte);
    return;
  }
  // A control byte, DEL or a byte above 127 cuts the sequence short: it is
  // dropped, and the byte is read afresh (CAN and SUB only cancel).
  state_ = State::kGround;
  alt_ = false;
  if (byte != kCan && byte != kSub) Step(byte, out);
}

void KeyDecoder::FinishSequence(unsigned char final, std::vector<KeyEvent>& out) {
  ControlSequence& s = sequence_;
  s.final = static_cast<char>(final);
  state_ = State::kGround;
  const bool bare = s.introducer == '[' && s.count == 0 && s.marker == 0 && s.intermediate == 0;
  if (bare && final == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
    state_ = State::kLinuxFunction;
    return;
  }
  const bool alt = alt_;
  alt_ = false;
  if (bare && final == 'M') {  // an X10 mouse report: three raw bytes follow
    state_ = State::kSkip;
    skip_ = 3;
    return;
  }
  if (s.malformed) return;
  // The terminal's answers to the start-up queries are noted, never keys.
  if (NoteAnswer(s)) return;
  keys_.clear();
  DecodeKeySequence(s, !answers_.kitty, keys_);
  for (const KeyEvent& key : keys_) Emit(key, alt, out);
}

bool KeyDecoder::NoteAnswer(const ControlSequence& s) {
  if (s.introducer != '[') return false;
  if (s.marker == '?' && s.intermediate == 0 && s.final == 'u') {
    answers_.kitty = true;
    answers_.kitty_flags = s.Param(0, 0);
    return true;
  }
  if (s.marker == '?' && s.intermediate == 0 && s.final == 'c') {
    answers_.attributes = true;
    return true;
  }
  if (s.marker == '?' && s.intermediate == '$' && s.final == 'y' && s.count == 2) {
    const int value = s.Param(1, 0);
    if (s.Param(0, 0) == 1036) answers_.alt_sends_escape = value;
    if (s.Param(0, 0) == 1034) answers_.alt_sets_eighth_bit = value;
    return true;
  }
  if (s.plain() && s.final == 'R' && s.count == 2 && s.Param(0, 1) != 1) {
    answers_.position_row = s.Param(0, 1);
    answers_.position_column = s.Param(1, 1);
    return true;
  }
  return false;
}

void KeyDecoder::String(unsigned char byte) {
  if (byte == kEsc) {
    state_ = State::kEscape;
    after_string_ = true;
  } else if ((byte == kBel && string_ends_on_bel_) || byte == kCan || byte == kSub) {
    state_ = State::kGround;
  } else {
    string_empty_ = false;
    if (string_length_ < kKeptStringBytes) string_kept_[string_length_] = static_cast<char>(byte);
    ++string_length_;
  }
}

void KeyDecoder::FinishString() {
  // The answer to the cursor style question: DCS 1 $ r number SP q ST (a
  // refusal is DCS 0 $ r ST).
  if (string_introducer_ != 'P' || string_length_ > kKeptStringBytes) return;
  const std::string_view text(string_kept_.data(), string_length_);
  if (text.size() < 5 || text.substr(0, 3) != "1$r" || text.substr(text.size() - 2) != " q") return;
  int style = 0;
  for (const char c : text.substr(3, text.size() - 5)) {
    if (c < '0' || c > '9' || style > 99) return;
    style = style * 10 + (c - '0');
  }
  if (text.size() == 5) style = 0;  // DCS 1 $ r SP q: the default
  answers_.cursor_style = style;
}

void KeyDecoder::Emit(KeyEvent key, bool alt, std::vector<KeyEvent>& out) {
  if (alt && !IsModifierOnly(key.name) && key.name != KeyName::kBreakRequest &&
      key.name != KeyName::kHoldRequest && key.name != KeyName::kPrintCopyRequest) {
    key.modifiers = static_cast<std::uint8_t>(key.modifiers | kAltModifier);
  }
  out.push_back(WithRequests(key));
}

void KeyDecoder::Timeout(std::vector<KeyEvent>& out) {
  const State state = state_;
  if (state == State::kGround) return;  // a UTF-8 character in progress waits for its bytes
  const bool alt = alt_;
  state_ = State::kGround;
  alt_ = false;
  after_string_ = false;
  switch (state) {
    case State::kEscape:  // a lone Esc (Alt-Esc after two)
      Emit(KeyEvent::Character(kEsc), alt, out);
      return;
    case State::kSequence:
      // ESC [ or ESC O with nothing after it was Alt-[ or Alt-O.
      if (sequence_bytes_ == 0) {
        Emit(KeyEvent::Character(static_cast<std::uint8_t>(sequence_.introducer)), true, out);
      }
      return;
    case State::kString:
      // Likewise Esc with ] P _ ^ X typed by hand; a string cut short is dropped.
      if (string_empty_) {
        Emit(KeyEvent::Character(static_cast<std::uint8_t>(string_introducer_)), true, out);
      }
      return;
    case State::kGround:
    case State::kLinuxFunction:
    case State::kSkip:
      return;
  }
}

}  // namespace letrdril
