// Bytes from a terminal to PC key presses: a pure, table-driven decoder.
//
// Feed() takes whatever read() returned, in any split; a sequence cut across
// reads decodes the same as whole. A lone Esc is held until more bytes come
// or the owner calls Timeout() after kEscapeTimeoutMs without input.
//
// Every CSI and SS3 sequence is read whole (parameters, intermediates, final
// byte) before it is looked up, so unknown ones are swallowed, never typed;
// OSC, DCS, APC, PM and SOS strings are swallowed up to their terminator.
// Typed characters (UTF-8, or the bytes of an 8-bit terminal) become code
// page 437; Esc before a key is Alt with it, and so is the eighth bit of a
// terminal that sends Alt that way: U+0080 to U+009F (never typed) are always
// Alt with a control character, and Latin-1 letters are Alt with an ASCII
// one when the owner says the terminal sets the eighth bit for Alt.
//
// Character events carry Alt; Shift and Ctrl are in the code (Ctrl-A is
// code 1), save that Enter, Tab, Esc, Backspace and the keypad keep Ctrl
// when a terminal reports it. A text key with Ctrl that has no control code
// (Ctrl-1) is kOther. Named keys carry Shift, Alt and Ctrl as pressed; the
// requests and the keys pressed alone carry no modifiers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/key.h"
#include "terminal/charset.h"
#include "terminal/keys/key_sequence.h"
#include "terminal/keys/terminal_answers.h"

namespace letrdril {

inline constexpr int kEscapeTimeoutMs = 35;

// The kitty keyboard protocol. Flags pushed: disambiguate escape codes (1),
// report alternate keys (4), report all keys as escape codes (8, which also
// reports modifier keys pressed alone) and report associated text (16). Key
// releases are not asked for.
inline constexpr int kKittyFlags = 1 | 4 | 8 | 16;
// Asks for the current flags, then for the primary device attributes, which
// every terminal answers: an attributes answer without a flags answer before
// it means the protocol is unknown.
inline constexpr std::string_view kKittyQuery = "\033[?u\033[c";
inline constexpr std::string_view kKittyEnable = "\033[>29u";
inline constexpr std::string_view kKittyDisable = "\033[<u";
static_assert(kKittyFlags == 29, "kKittyEnable pushes these flags");

class KeyDecoder {
 public:
  // How the terminal sends typed characters.
  void set_charset(Charset charset) { charset_ = charset; }
  // The terminal sends Alt with a key as that key's code plus 128 (so Alt-a
  // arrives as U+00E1): Latin-1 characters are read as Alt with ASCII ones.
  void set_eighth_bit_alt(bool on) { eighth_bit_alt_ = on; }

  // Decodes `bytes`; the keys found are appended to `out`.
  void Feed(std::string_view bytes, std::vector<KeyEvent>& out);
  // True while bytes are held that may begin a longer sequence (a lone Esc,
  // a sequence or string not yet ended). Timeout() settles them.
  bool pending() const { return state_ != State::kGround; }
  // Settles the held bytes after the Esc timeout: a lone Esc is the Esc key,
  // Esc with one more byte that could begin a sequence is Alt with that byte,
  // and the rest of a sequence cut short is dropped.
  void Timeout(std::vector<KeyEvent>& out);

  // The terminal answered the kitty keyboard protocol query (CSI ? flags u).
  bool kitty_answered() const { return answers_.kitty; }
  // The flags of that answer; -1 before it.
  int kitty_flags() const { return answers_.kitty_flags; }
  // The terminal answered the primary device attributes query (CSI ? ... c),
  // which is asked after the kitty query: once seen, no kitty answer will come.
  bool attributes_answered() const { return answers_.attributes; }
  // Every answer noted so far.
  const TerminalAnswers& answers() const { return answers_; }

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,         // after Esc
    kSequence,       // inside CSI or SS3
    kLinuxFunction,  // after ESC [ [
    kString,         // inside OSC, DCS, APC, PM or SOS
    kSkip,           // the three bytes of an X10 mouse report
  };

  void Step(unsigned char byte, std::vector<KeyEvent>& out);
  void Ground(unsigned char byte, std::vector<KeyEvent>& out);
  void Escape(unsigned char byte, std::vector<KeyEvent>& out);
  void Sequence(unsigned char byte, std::vector<KeyEvent>& out);
  void String(unsigned char byte);
  void FinishString();
  bool NoteAnswer(const ControlSequence& s);
  void Typed(char32_t character, bool alt, std::vector<KeyEvent>& out);
  void StartSequence(char introducer);
  void FinishSequence(unsigned char final, std::vector<KeyEvent>& out);
  void Emit(KeyEvent key, bool alt, std::vector<KeyEvent>& out);

  State state_ = State::kGround;
  bool alt_ = false;           // an Esc prefix waits for its key
  bool after_string_ = false;  // the Esc came inside a string: a '\' ends it
  bool string_ends_on_bel_ = false;
  char string_introducer_ = 0;
  bool string_empty_ = true;
  int skip_ = 0;

  ControlSequence sequence_;
  int sequence_bytes_ = 0;  // bytes after the introducer
  int param_ = 0;           // the parameter and sub-parameter being read
  int sub_ = 0;

  // A UTF-8 character in progress: its value so far, the bytes still to
  // come, and the range the next byte must lie in (overlong forms and
  // surrogates are refused by narrowing the range after the lead byte).
  char32_t utf8_value_ = 0;
  int utf8_needed_ = 0;
  unsigned char utf8_low_ = 0x80;
  unsigned char utf8_high_ = 0xBF;

  std::vector<KeyEvent> keys_;  // scratch for one sequence's keys

  Charset charset_ = Charset::kUtf8;
  bool eighth_bit_alt_ = false;
  // The start of a DCS string, kept for the cursor style answer.
  static constexpr std::size_t kKeptStringBytes = 16;
  std::array<char, kKeptStringBytes> string_kept_{};
  std::size_t string_length_ = 0;
  TerminalAnswers answers_;
};

}  // namespace letrdril
