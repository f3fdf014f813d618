// Whole runs of the drill in-process: a player who types each line when the
// input asks for it, a virtual clock, and the screens compared where it matters.
#include "flow/drill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "fakes.h"
#include "flow/run_recorder.h"
#include "letters/letter_table.h"
#include "progress/history.h"

namespace letrdril::testing {
namespace {

using Cells = std::array<ScreenCell, kScreenRows * kScreenColumns>;

const ScreenCell& CellOf(const Cells& cells, int row, int column) {
  return cells[(row - 1) * kScreenColumns + (column - 1)];
}

// What a frame shows: the title, or a letter's glyph, with the banner over it.
std::string Describe(const Cells& cells) {
  if (CellOf(cells, 5, 5).code == 201) return "title";
  std::string what = "?";
  for (const LetterEntry& entry : LetterTable()) {
    bool same = true;
    for (int r = 0; r < kGlyphRows && same; ++r) {
      for (int c = 0; c < 8 && same; ++c) {
        same = CellOf(cells, 4 + r, kGlyphColumn + c).code ==
               static_cast<std::uint8_t>(entry.glyph[r][c]);
      }
    }
    if (same) what = entry.letter;
  }
  if (CellOf(cells, 21, 30).code == 183)
    what += "+WRONG";  // the WRONG banner starts with ╖
  else if (CellOf(cells, 21, 32).code == 210)
    what += "+RIGHT";  // the RIGHT banner starts with ╥
  return what;
}

// Types each line only once the input waits for a key with nothing queued,
// as a player answers what the screen asks.
class PromptedKeys : public KeyInput {
 public:
  explicit PromptedKeys(VirtualClock& clock) : clock_(clock) {}
  void AddLine(const std::string& line) { lines_.push_back(line + "\r"); }
  void AddLines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) AddLine(line);
  }
  std::function<void()> on_prompt;

  std::optional<KeyEvent> WaitKey(Instant deadline) override {
    if (!typing_.empty()) return Next();
    if (deadline != kForever) {
      clock_.now = std::max(clock_.now, deadline);
      return std::nullopt;
    }
    if (lines_.empty()) throw ScriptExhausted();
    if (on_prompt) on_prompt();
    typing_ = lines_.front();
    lines_.pop_front();
    return Next();
  }
  std::optional<KeyEvent> WaitLeavingKeys(Instant deadline) override {
    clock_.now = std::max(clock_.now, deadline);
    return std::nullopt;
  }
  std::size_t lines_left() const { return lines_.size(); }

 private:
  KeyEvent Next() {
    const auto c = static_cast<std::uint8_t>(typing_.front());
    typing_.erase(0, 1);
    return KeyEvent::Character(c);
  }
  VirtualClock& clock_;
  std::deque<std::string> lines_;
  std::string typing_;
};

class DrillRun : public ::testing::Test {
 protected:
  DrillRun() {
    display.keep_history = true;
    keys.on_prompt = [this] {
      prompts.push_back(Describe(display.last_frame));
      in_progress_at_prompt.push_back(state.drills_in_progress);
    };
  }

  int Run(RunRecorder* recorder = nullptr) { return RunProgram(console, state, recorder); }

  // The frames of the run as a list of what they show, repeats merged.
  std::vector<std::string> Story() const {
    std::vector<std::string> story;
    for (const auto& frame : display.history) {
      const std::string what = Describe(frame.cells);
      if (story.empty() || story.back() != what) story.push_back(what);
    }
    return story;
  }

  // The right answers from `first` to Z.
  static std::vector<std::string> RightFrom(char first) {
    std::vector<std::string> lines;
    for (char c = first; c <= 'z'; ++c) lines.emplace_back(1, c);
    return lines;
  }

  int sweeps() const { return static_cast<int>(sound.tones.size()) / 27; }

  VirtualClock clock;
  PromptedKeys keys{clock};
  RecordingDisplay display;
  RecordingSound sound;
  RecordingOutput output;
  TextConsole console{ConsolePorts{display, keys, clock, sound, output, nullptr}};
  RunState state;
  std::vector<std::string> prompts;
  std::vector<int> in_progress_at_prompt;
};

TEST_F(DrillRun, TitleScreenCellByCell) {
  keys.AddLine("ann");
  keys.AddLines(RightFrom('a'));
  ASSERT_EQ(Run(), 0);
  const Cells& title = display.history.at(0).cells;  // the first frame: the name input waits
  ASSERT_EQ(Describe(title), "title");
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const ScreenCell& cell = CellOf(title, r, c);
      std::uint8_t code = 32;
      std::uint8_t attribute = 113;  // blue on light grey
      const bool top_or_bottom = r == 5 || r == 20;
      const bool side = c == 5 || c == 75;
      if (top_or_bottom && side) {
        code = r == 5 ? (c == 5 ? 201 : 187) : (c == 5 ? 200 : 188);
      } else if (top_or_bottom && c > 5 && c < 75) {
        code = 205;
      } else if (side && r > 5 && r < 20) {
        code = 186;
      }
      if (code != 32) attribute = 116;  // the frame in red on light grey
      if (r == 12 && c >= 20 && c <= 35) {
        code = static_cast<std::uint8_t>("Enter your Name:"[c - 20]);
        attribute = 124;
      }
      if (r == 12 && (c == 38 || c == 39)) {
        code = c == 38 ? '?' : ' ';
        attribute = 124;
      }
      ASSERT_EQ(cell, (ScreenCell{code, attribute})) << r << "," << c << "\n"
                                                     << ScreenDump(console.screen());
    }
  }
  EXPECT_TRUE(display.history.at(0).cursor.visible);
  EXPECT_EQ(display.history.at(0).cursor.row, 12);
  EXPECT_EQ(display.history.at(0).cursor.column, 40);
  EXPECT_EQ(state.PlayerName, "ann");
}

TEST_F(DrillRun, NameInCapitalsAndOneDrillScreen) {
  keys.AddLine("ann-e");
  keys.AddLines(RightFrom('a'));
  ASSERT_EQ(Run(), 0);
  // The frame at the first answer to A.
  const auto first_a =
      std::find_if(display.history.begin(), display.history.end(),
                   [](const auto& f) { return Describe(f.cells) == "A" && f.cursor.visible; });
  ASSERT_NE(first_a, display.history.end());
  const Cells& a = first_a->cells;
  const LetterEntry& entry = LetterTable()[0];
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      std::uint8_t code = 32;
      std::uint8_t attribute = 124;  // the clear blanks in the title's last colour, 12 on grey
      if (r >= 4 && r <= 11 && c >= 37 && c <= 44) {
        code = static_cast<std::uint8_t>(entry.glyph[r - 4][c - 37]);
        attribute = 124;
      } else if (r == 15 && c >= 12 && c < 17) {
        code = static_cast<std::uint8_t>("ANN-E"[c - 12]);
        attribute = 124;
      } else if (r == 16 && c >= 12 && c <= 25) {
        code = static_cast<std::uint8_t>("ENTER LETTER ="[c - 12]);
        attribute = 124;
      } else if (r == 16 && (c == 28 || c == 29)) {
        code = c == 28 ? '?' : ' ';
        attribute = 124;
      }
      ASSERT_EQ(CellOf(a, r, c), (ScreenCell{code, attribute})) << r << "," << c;
    }
  }
  EXPECT_EQ(first_a->cursor.row, 16);
  EXPECT_EQ(first_a->cursor.column, 30);
}

TEST_F(DrillRun, WorkedExample) {
  keys.AddLine("");
  keys.AddLines({"q", "w", "e", "b", "a"});
  keys.AddLines(RightFrom('b'));
  ASSERT_EQ(Run(), 0);
  const std::vector<std::string> expected_prompts = {
      "title", "A", "A", "A", "B", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K",
      "L",     "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  EXPECT_EQ(prompts, expected_prompts);
  // Drills in progress at each answer: A, A(2), A(3), B(4), A(4 after the WRONG re-drill), then 1
  // each.
  ASSERT_GE(in_progress_at_prompt.size(), 8u);
  EXPECT_EQ(std::vector<int>(in_progress_at_prompt.begin(), in_progress_at_prompt.begin() + 8),
            (std::vector<int>{0, 1, 2, 3, 4, 4, 1, 1}));
  const std::vector<std::string> story = Story();
  const std::vector<std::string> expected_start = {
      "title", "A", "A+WRONG", "A", "A+WRONG", "A", "B", "B+RIGHT", "B+WRONG", "A", "A+RIGHT", "B"};
  ASSERT_GE(story.size(), expected_start.size());
  EXPECT_EQ(std::vector<std::string>(story.begin(), story.begin() + expected_start.size()),
            expected_start);
  EXPECT_EQ(state.drills[0].misses, 3);
  EXPECT_EQ(state.drills[1].misses, 0);
  // Sweeps: two wrong answers, the skip, the late WRONG for "e".
  EXPECT_EQ(sweeps(), 4);
  EXPECT_EQ(Describe(console.screen().cells()), "Z+RIGHT");  // the last screen stays
  EXPECT_EQ(display.handover_row, 24);
  EXPECT_EQ(display.handover_column, 1);
  EXPECT_EQ(output.written, "");
}

TEST_F(DrillRun, WorkedExampleWithTheThirdLineRight) {
  keys.AddLine("");
  keys.AddLines({"q", "w", "a", "b"});
  keys.AddLines(RightFrom('b'));
  ASSERT_EQ(Run(), 0);
  const std::vector<std::string> story = Story();
  const std::vector<std::string> expected_start = {"title", "A", "A+WRONG", "A", "A+WRONG",
                                                   "A",     "B", "B+RIGHT", "B"};
  ASSERT_GE(story.size(), expected_start.size());
  EXPECT_EQ(std::vector<std::string>(story.begin(), story.begin() + expected_start.size()),
            expected_start);
  EXPECT_EQ(state.drills[0].misses, 2);
  EXPECT_EQ(sweeps(), 3);
}

TEST_F(DrillRun, SkipIntoZEndsTheRunWithAnswersNeverJudged) {
  keys.AddLine("");
  std::vector<std::string> lines;
  for (char c = 'a'; c < 'y'; ++c) lines.emplace_back(1, c);
  lines.insert(lines.end(), {"no", "no", "never judged", "z"});
  keys.AddLines(lines);
  keys.AddLine("left over");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(keys.lines_left(), 1u);
  EXPECT_EQ(state.drills[24].misses, 2);
  EXPECT_EQ(state.drills[24].answer, "never judged");
  EXPECT_EQ(Describe(console.screen().cells()), "Z+RIGHT");
  EXPECT_EQ(sweeps(), 3);
}

TEST_F(DrillRun, LetterReachedWithTwoMissesSkipsAtItsFirstAnswer) {
  keys.AddLine("");
  // A wrong twice; A's third answer skips to B; B wrong twice; B's third skips to C;
  // C right; B's waiting "b" is right; A's waiting "a" is right.
  keys.AddLines({"x", "x", "a", "x", "x", "b", "c"});
  // RunAlphabet reaches B with 2 misses: its first answer skips to C at once.
  keys.AddLines({"b", "c"});
  keys.AddLines(RightFrom('c'));
  ASSERT_EQ(Run(), 0);
  const std::vector<std::string> expected_prompts = {"title", "A", "A", "A", "B", "B",
                                                     "B",     "C", "B", "C", "C"};
  ASSERT_GE(prompts.size(), expected_prompts.size());
  EXPECT_EQ(std::vector<std::string>(prompts.begin(), prompts.begin() + expected_prompts.size()),
            expected_prompts);
  EXPECT_EQ(state.drills[0].misses, 2);
  EXPECT_EQ(state.drills[1].misses, 2);
}

TEST_F(DrillRun, ZWithTwoMissesOnlySweepsBeforeItsJudgement) {
  keys.AddLine("");
  std::vector<std::string> lines = RightFrom('a');
  lines.pop_back();
  lines.insert(lines.end(), {"q", "q", "q", "z"});
  keys.AddLines(lines);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(state.drills[25].misses, 3);
  // Three wrong answers with a sweep each, and the skip's sweep at the third.
  EXPECT_EQ(sweeps(), 4);
  const std::vector<std::string> story = Story();
  const std::vector<std::string> expected_end = {"Z", "Z+WRONG", "Z", "Z+WRONG",
                                                 "Z", "Z+WRONG", "Z", "Z+RIGHT"};
  ASSERT_GE(story.size(), expected_end.size());
  EXPECT_EQ(std::vector<std::string>(story.end() - expected_end.size(), story.end()), expected_end);
}

TEST_F(DrillRun, EveryLetterWrongTwiceChainsToZAsTheSeventySixthDrill) {
  keys.AddLine("");
  // The lines in the order the drills ask: A, A, A (skip) -> B, B, B (skip) -> ... -> Z.
  std::vector<std::string> ordered;
  for (char c = 'a'; c < 'z'; ++c) ordered.insert(ordered.end(), {"-", "-", "skip"});
  // Z: 50 wrong answers, then right.
  for (int i = 0; i < 50; ++i) ordered.emplace_back("-");
  ordered.emplace_back("z");
  keys.AddLines(ordered);
  ASSERT_EQ(Run(), 0);
  // Prompts: the title, then 25 letters x 3, then Z.
  ASSERT_EQ(prompts.size(), 1u + 75 + 51);
  EXPECT_EQ(prompts[76], "Z");
  EXPECT_EQ(in_progress_at_prompt[76], 76);
  EXPECT_EQ(in_progress_at_prompt[76 + 42], 118);  // the 43rd drill for Z
  EXPECT_EQ(in_progress_at_prompt.back(), 126);    // past 118: no limit
  EXPECT_EQ(state.deepest_call_nesting, 26);
}

// Thousands of answers take a few seconds under the sanitizers: a slow test.
using DrillRunSlowTest = DrillRun;

TEST_F(DrillRunSlowTest, ThousandsOfWrongAnswersKeepTheCallDepthAndQueuesFlat) {
  keys.AddLine("");
  keys.AddLines({"nope", "nope", "nope", "b"});  // the third answer skips to B first
  for (int i = 0; i < 3000; ++i) keys.AddLine("nope");
  keys.AddLines(RightFrom('a'));  // "a" for A, then B to Z
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(state.drills[0].misses, 3003);
  EXPECT_EQ(state.deepest_call_nesting, 2);  // A's frame and the skip's B, however many misses
  EXPECT_EQ(console.keyboard().size(), 0u);
}

TEST_F(DrillRun, MissCountStopsAtItsTopInsteadOfWrapping) {
  state.drills[0].misses = INT16_MAX;
  keys.AddLine("");
  keys.AddLines({"wrong"});
  keys.AddLines(RightFrom('a'));
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(state.drills[0].misses, INT16_MAX);
}

// What the drill reports, one line per call.
class ListeningRecorder : public RunRecorder {
 public:
  void RunStarted(const Text& name) override { events.push_back("start " + name); }
  void LetterAnswered(const LetterRecord& letter) override { events.push_back(Describe(letter)); }
  void RunEnded(RunEnd end, const std::vector<LetterRecord>& unanswered) override {
    std::string line = "end " + std::string(RunEndName(end));
    for (const LetterRecord& letter : unanswered) line += " " + Describe(letter);
    events.push_back(line);
  }
  static std::string Describe(const LetterRecord& letter) {
    std::string text(1, static_cast<char>('A' + letter.letter));
    text += " " + std::to_string(letter.misses) + (letter.put_aside ? " aside" : "");
    if (letter.seconds) text += " " + std::to_string(std::lround(*letter.seconds * 1000)) + "ms";
    return text;
  }
  std::vector<std::string> events;
};

// The worked example's record: B answered inside A's skip, A after it, and the
// seconds from each letter's first screen on the virtual clock (each wrong
// answer costs its sweep and a pause; the player types at once).
TEST_F(DrillRun, RecordOfAScriptedRun) {
  ListeningRecorder recorder;
  keys.AddLine("Ann");
  keys.AddLines({"q", "w", "e", "b", "a"});
  keys.AddLines(RightFrom('b'));
  ASSERT_EQ(Run(&recorder), 0);
  ASSERT_EQ(recorder.events.size(), 1u + 26 + 1);
  EXPECT_EQ(recorder.events[0], "start Ann");
  EXPECT_EQ(recorder.events[1].substr(0, 4), "B 0 ");
  EXPECT_EQ(recorder.events[2].substr(0, 10), "A 3 aside ");
  EXPECT_EQ(recorder.events[3], "C 0 0ms");
  EXPECT_EQ(recorder.events.back(), "end finished");
}

// A break at C: A and B are kept, C is reported unanswered with its miss.
TEST_F(DrillRun, RecordOfARunEndedByABreak) {
  ListeningRecorder recorder;
  keys.AddLines({"Bo", "a", "b", "x", "\x03"});
  ASSERT_EQ(Run(&recorder), 0);
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"start Bo", "A 0 0ms", "B 0 0ms", "end break C 1"}));
}

// A hang-up is a stop that unwinds out of the drill from its key wait:
// nothing is reported before the name is entered, and later the record ends
// with the letter on view.
TEST_F(DrillRun, HangUpUnwindsFromTheKeyWaitAndEndsTheRecord) {
  ListeningRecorder recorder;
  keys.on_prompt = [&] {
    if (prompts.size() == 2) throw HangUpStop{};
    prompts.push_back(Describe(display.last_frame));
  };
  keys.AddLines({"Cy", "a", "b"});
  EXPECT_THROW(Run(&recorder), HangUpStop);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"start Cy", "A 0 0ms", "end hang-up B 0"}));
}

// A hang-up in the stop's key wait after a break unwinds past the stop
// sequence; the record keeps the break's end.
TEST_F(DrillRun, HangUpInTheStopsKeyWaitKeepsTheBreaksEnd) {
  ListeningRecorder recorder;
  output.interactive = true;
  keys.on_prompt = [&] {
    if (prompts.size() == 2) throw HangUpStop{};
    prompts.push_back(Describe(display.last_frame));
  };
  keys.AddLines({"Cy", "\x03", ""});
  EXPECT_THROW(Run(&recorder), HangUpStop);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"start Cy", "end break A 0"}));
}

// The drill shows, sounds and times exactly the same with a record as without.
TEST(DrillRecordTest, TheDrillIsTheSameWithARecord) {
  struct Outcome {
    std::vector<RecordingDisplay::Frame> frames;
    std::vector<ToneRecord> tones;
  };
  auto run = [](RunRecorder* recorder) {
    VirtualClock clock;
    PromptedKeys keys{clock};
    RecordingDisplay display;
    display.keep_history = true;
    display.clock = &clock;
    RecordingSound sound;
    RecordingOutput output;
    TextConsole console{ConsolePorts{display, keys, clock, sound, output, nullptr}};
    RunState state;
    keys.AddLines({"Di", "q", "w", "e", "b", "a"});
    for (char c = 'b'; c <= 'z'; ++c) keys.AddLine(std::string(1, c));
    EXPECT_EQ(RunProgram(console, state, recorder), 0);
    return Outcome{display.history, sound.tones};
  };
  ListeningRecorder recorder;
  const Outcome with = run(&recorder);
  const Outcome without = run(nullptr);
  ASSERT_EQ(with.frames.size(), without.frames.size());
  for (std::size_t i = 0; i < with.frames.size(); ++i) {
    EXPECT_EQ(with.frames[i].cells, without.frames[i].cells) << i;
    EXPECT_EQ(with.frames[i].at, without.frames[i].at) << i;
  }
  EXPECT_EQ(with.tones, without.tones);
  EXPECT_EQ(recorder.events.size(), 28u);
}

}  // namespace
}  // namespace letrdril::testing
