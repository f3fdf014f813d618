// letrdril --progress [NAME]: the progress report on the text screen (the
// terminal or a window), or the record as CSV on standard output; and the
// progress writer a drill run records into.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/text.h"
#include "store/progress_writer.h"

namespace letrdril {

struct ProgressRequest {
  std::optional<Text> name;  // code page 437; none: the list of players
  bool csv = false;          // --progress=csv
  bool bom = true;           // the CSV begins with a byte order mark (not with --no-bom)
  bool forget = false;       // --forget NAME: ask on the screen, then forget the player
};

// The name from the command line (UTF-8) in code page 437; characters the
// code page lacks become '?'.
Text NameFromArgument(const std::string& utf8);

// CSV of the record (one player's, with a name) on standard output.
int WriteProgressCsv(const ProgressRequest& request);
// The report on the terminal's screen, or in a window; a key or Esc leaves.
// F on a player's report asks whether to forget the player, as --forget does
// at once.
int ShowProgressInTerminal(const ProgressRequest& request);
int ShowProgressInWindow(const ProgressRequest& request, bool square_pixels);

// The recorder of a drill run, or none when LETRDRIL_PROGRESS is set empty.
std::unique_ptr<ProgressWriter> MakeProgressWriter(const std::string& front_end,
                                                   const std::string& version);
// Waits for the writer's last writes; the one line on standard error when the
// record was not kept. Called once the screen is given back.
void FinishProgress(ProgressWriter* writer);

}  // namespace letrdril
