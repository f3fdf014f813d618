// The report's keys: the player list (Up, Down, Page Up, Page Down, Home,
// End; Enter shows the player) and a player's report (a key goes back to the
// list it came from, or leaves when the name was given; Esc leaves). Pure:
// a front-end feeds it keys and shows the screen it draws.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "console/key.h"
#include "console/screen.h"
#include "progress/history.h"

namespace letrdril {

class ProgressBrowser {
 public:
  // Gives one player's runs, oldest first, for the player list's pick.
  using RunsLoader = std::function<std::vector<RunRecord>(const Text& name)>;

  // With a name: that player's report; without: the list of `players`.
  // With `can_forget`, F or Del on a player's report asks whether to forget
  // that player's records: Y confirms, any other key keeps them.
  ProgressBrowser(std::vector<PlayerSummary> players, RunsLoader load, std::optional<Text> name,
                  bool can_forget = false);

  void Draw(Screen& screen) const;
  // Acts on a key; false once the report is left.
  bool Key(const KeyEvent& key);
  // Asks, over the player's report, whether to forget the player.
  void AskForget();
  bool asking() const { return asking_; }
  // The player to forget, once confirmed; given once.
  std::optional<Text> TakeForget();
  // After the player's records are gone: the list of what is left, or
  // false when the report was asked for by name (and is then left).
  bool Forgotten(std::vector<PlayerSummary> players);
  // The player's report while one is shown; null while the list is shown.
  const PlayerReport* report() const { return report_ ? &*report_ : nullptr; }
  const std::vector<PlayerSummary>& players() const { return players_; }

 private:
  void Show(const Text& name);

  std::vector<PlayerSummary> players_;
  RunsLoader load_;
  bool from_list_;
  bool can_forget_;
  bool asking_ = false;                 // the question over the report
  std::optional<Text> forget_;          // confirmed, not yet taken
  std::optional<PlayerReport> report_;  // shown while set; the list otherwise
  int selected_ = 0;
  int top_ = 0;
};

}  // namespace letrdril
