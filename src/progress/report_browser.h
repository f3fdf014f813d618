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
  ProgressBrowser(std::vector<PlayerSummary> players, RunsLoader load, std::optional<Text> name);

  void Draw(Screen& screen) const;
  // Acts on a key; false once the report is left.
  bool Key(const KeyEvent& key);
  // The player's report while one is shown; null while the list is shown.
  const PlayerReport* report() const { return report_ ? &*report_ : nullptr; }
  const std::vector<PlayerSummary>& players() const { return players_; }

 private:
  void Show(const Text& name);

  std::vector<PlayerSummary> players_;
  RunsLoader load_;
  bool from_list_;
  std::optional<PlayerReport> report_;  // shown while set; the list otherwise
  int selected_ = 0;
  int top_ = 0;
};

}  // namespace letrdril
