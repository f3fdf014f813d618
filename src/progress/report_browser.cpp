// The report's keys and the choice between the list and a player's report.
#include "progress/report_browser.h"

#include <algorithm>

#include "progress/report_screen.h"

namespace letrdril {
namespace {

// Turns keys into moves between two views, a player list and one player's report, with a yes-or-no
// question on top of the report. Which view is up follows from report_ alone: Show fills it
// through the loader, and resetting it brings the list back. A confirmed question only leaves a
// name in forget_; the caller must take it with TakeForget, delete the records itself and then
// hand the remaining players to Forgotten.
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;

bool Leaves(const KeyEvent& key) {
  return key.name == KeyName::kBreakRequest || key.name == KeyName::kEndOfInput ||
         (key.name == KeyName::kCharacter && key.code == kEsc);
}

}  // namespace

ProgressBrowser::ProgressBrowser(std::vector<PlayerSummary> players, RunsLoader load,
                                 std::optional<Text> name, bool can_forget)
    : players_(std::move(players)),
      load_(std::move(load)),
      from_list_(!name),
      can_forget_(can_forget) {
  if (name) Show(*name);
}

void ProgressBrowser::AskForget() {
  asking_ = report_.has_value() && can_forget_;
}

std::optional<Text> ProgressBrowser::TakeForget() {
  // Swapping with an empty optional clears forget_, so a second call gets nothing.
  std::optional<Text> name;
  name.swap(forget_);
  return name;
}

bool ProgressBrowser::Forgotten(std::vector<PlayerSummary> players) {
  players_ = std::move(players);
  report_.reset();
  // With the last of 5 players forgotten, selected_ goes from 4 to 3; an empty list gives 0.
  selected_ = std::min(selected_, std::max(static_cast<int>(players_.size()) - 1, 0));
  top_ = std::min(top_, selected_);
  return from_list_;
}

void ProgressBrowser::Show(const Text& name) {
  report_ = SummarisePlayer(name, load_(name));
}

void ProgressBrowser::Draw(Screen& screen) const {
  if (report_) {
    DrawPlayerReport(screen, *report_);
    if (can_forget_) DrawForgetHint(screen);
    if (asking_) DrawForgetQuestion(screen, *report_);
  } else {
    DrawPlayerList(screen, players_, selected_, top_);
  }
}

bool ProgressBrowser::Key(const KeyEvent& key) {
  if (IsModifierOnly(key.name)) return true;
  // Tested before Leaves, so that Esc answers the question instead of closing the report.
  if (asking_) {
    // Y forgets; any other key, Esc and a break among them, keeps the records.
    asking_ = false;
    if (key.name == KeyName::kCharacter && (key.code == 'y' || key.code == 'Y')) {
      forget_ = report_->name;
    }
    return true;
  }
  if (Leaves(key)) return false;
  const bool forget_key = key.name == KeyName::kDelete ||
                          (key.name == KeyName::kCharacter && (key.code == 'f' || key.code == 'F'));
  if (report_ && can_forget_ && forget_key) {
    asking_ = true;
    return true;
  }
  if (report_) {
    if (!from_list_) return false;
    report_.reset();
    return true;
  }
  const int count = static_cast<int>(players_.size());
  if (count == 0) return false;
  switch (key.name) {
    case KeyName::kUp:
      selected_ -= 1;
      break;
    case KeyName::kDown:
      selected_ += 1;
      break;
    case KeyName::kPageUp:
      selected_ -= kListRows;
      break;
    case KeyName::kPageDown:
      selected_ += kListRows;
      break;
    case KeyName::kHome:
      selected_ = 0;
      break;
    case KeyName::kEnd:
      selected_ = count - 1;
      break;
    case KeyName::kCharacter:
      if (key.code == kEnter) Show(players_[static_cast<std::size_t>(selected_)].name);
      break;
    default:
      break;
  }
  selected_ = std::clamp(selected_, 0, count - 1);
  // Scrolls just enough to keep the selection among the kListRows shown: with 18 rows, selected_
  // 20 and top_ 0 give top_ 3, showing players 3 to 20.
  top_ = std::clamp(top_, selected_ - kListRows + 1, selected_);
  return true;
}

}  // namespace letrdril
