// The progress report's command: loading the record, the screen's key loop
// over a front-end's display and keys, and the CSV.
#include "report/progress_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "common/cp437.h"
#include "console/errors.h"
#include "console/ports.h"
#include "progress/progress_csv.h"
#include "progress/report_browser.h"
#include "store/progress_db.h"
#include "store/progress_location.h"
#include "system/write_all.h"
#include "terminal/terminal_session.h"
#include "window/window_session.h"

namespace letrdril {
namespace {

// The record to read: none when nothing is kept or no file is there yet (a
// link is there, and refused by Open).
std::unique_ptr<ProgressDb> OpenToRead(std::string* path) {
  const std::optional<std::string> where = ProgressPath();
  if (!where) return nullptr;
  *path = *where;
  struct stat status {};
  if (lstat(where->c_str(), &status) != 0) return nullptr;
  return ProgressDb::Open(*where, ProgressDb::Mode::kRead);
}

int CannotRead(const std::string& path, const std::string& why) {
  const std::string where = path.empty() ? "" : path + ": ";
  WriteAll(2, "letrdril: cannot read the progress: " + where + why + "\n");
  return 1;
}

// The code 1 to 31 or 127 whose picture (as the list and the CSV show it)
// is `character`.
std::optional<std::uint8_t> ControlCodeOfPicture(char32_t character) {
  for (int code = 1; code < 128; code = code == 31 ? 127 : code + 1) {
    if (UnicodeFromCp437(static_cast<std::uint8_t>(code)) == character)
      return static_cast<std::uint8_t>(code);
  }
  return std::nullopt;
}

// Standard output could not be written (errno).
struct OutputError {
  int error;
};

// Standard output, written in blocks as the CSV is made, so that memory does
// not grow with the record. A failed write is kept, and stops the CSV.
class CsvOutput {
 public:
  static constexpr std::size_t kBlock = 64 * 1024;
  void Add(std::string_view text) {
    pending_ += text;
    if (pending_.size() >= kBlock) Flush();
  }
  void Flush() {
    errno = 0;
    if (error_ == 0 && !WriteAll(1, pending_)) error_ = errno != 0 ? errno : EIO;
    pending_.clear();
    if (error_ != 0) throw OutputError{error_};
  }
  std::string& pending() { return pending_; }

 private:
  std::string pending_;
  int error_ = 0;
};

// Forgets a player, through a connection of its own that may write (the
// report reads through one that may not); the players left, for the list.
using Forget = std::function<std::vector<PlayerSummary>(const Text& name)>;

// Shows the browser on a display until it is left; with `one_question`,
// until its question is answered.
void Browse(ProgressBrowser& browser, Display& display, KeyInput& keys, const Forget& forget,
            bool one_question) {
  Screen screen;
  for (;;) {
    browser.Draw(screen);
    display.Present(screen, CursorView{});
    const std::optional<KeyEvent> key = keys.WaitKey(kForever);
    if (!key || !browser.Key(*key)) return;
    if (const std::optional<Text> name = browser.TakeForget()) {
      if (!browser.Forgotten(forget(*name))) return;
    }
    if (one_question && !browser.asking()) return;
  }
}

}  // namespace

Text NameFromArgument(const std::string& utf8) {
  Text name;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    const auto character = DecodeUtf8(std::string_view(utf8).substr(i), length);
    auto code = character ? Cp437FromUnicode(*character) : std::nullopt;
    if (!code && character) code = ControlCodeOfPicture(*character);
    name += code ? static_cast<char>(*code) : '?';
    i += length;
  }
  return name;
}

int WriteProgressCsv(const ProgressRequest& request) {
  std::string path;
  try {
    // Opened and checked before the first byte is written.
    const std::unique_ptr<ProgressDb> db = OpenToRead(&path);
    CsvOutput out;
    if (request.bom) out.Add(kUtf8ByteOrderMark);
    out.Add(CsvHeader());
    if (db) {
      db->ForEachRun(request.name, [&](const RunRecord& run) {
        AppendCsvRows(run, out.pending());
        if (out.pending().size() >= CsvOutput::kBlock) out.Flush();
      });
    }
    out.Flush();
  } catch (const OutputError& error) {
    WriteAll(2,
             std::string("letrdril: cannot write the CSV: ") + std::strerror(error.error) + "\n");
    return 1;
  } catch (const StoreError& error) {
    return CannotRead(path, error.what());
  }
  return 0;
}

namespace {

// The browser over the record, loaded before the screen is taken.
struct LoadedRecord {
  std::string path;
  std::unique_ptr<ProgressDb> db;
  std::optional<ProgressBrowser> browser;
  std::string forgotten;      // what was forgotten, said once the screen is given back
  std::string not_forgotten;  // and what could not be, and why
};

bool Load(const ProgressRequest& request, LoadedRecord& record, int* exit_code) {
  try {
    record.db = OpenToRead(&record.path);
    std::vector<PlayerSummary> players;
    if (record.db && !request.name) players = SummarisePlayers(record.db->LoadRunHeads());
    ProgressDb* db = record.db.get();
    record.browser.emplace(
        std::move(players),
        [db](const Text& name) {
          return db ? db->LoadPlayer(name, kReportWindow) : std::vector<RunRecord>{};
        },
        request.name, db != nullptr);
  } catch (const StoreError& error) {
    *exit_code = CannotRead(record.path, error.what());
    return false;
  }
  if (request.forget) {
    const PlayerReport* report = record.browser->report();
    if (!report || report->runs == 0) {
      WriteAll(2, "letrdril: no progress is kept for " + Utf8FromCp437(*request.name) + "\n");
      *exit_code = 1;
      return false;
    }
    record.browser->AskForget();
  }
  return true;
}

// Deletes the player's runs; the players left. A failure ends the report
// and is said once the screen is given back.
std::vector<PlayerSummary> ForgetInRecord(LoadedRecord& record, const Text& name) {
  try {
    const int runs = ProgressDb::Open(record.path, ProgressDb::Mode::kWrite)->ForgetPlayer(name);
    record.forgotten += "letrdril: the progress of " + Utf8FromCp437(name) + " is forgotten (" +
                        std::to_string(runs) + (runs == 1 ? " run)\n" : " runs)\n");
  } catch (const StoreError& error) {
    record.not_forgotten += "letrdril: the progress of " + Utf8FromCp437(name) +
                            " was not forgotten: " + error.what() + "\n";
  }
  return SummarisePlayers(record.db->LoadRunHeads());
}

// Loads the record, opens a front-end with `open`, shows the record there
// until it is left, then `give_back(session)` returns the front-end, and only
// then does a failure to read the record get its line on standard error.
template <typename Open, typename GiveBack>
int ShowProgress(const ProgressRequest& request, Open open, GiveBack give_back) {
  LoadedRecord record;
  int exit_code = 0;
  if (!Load(request, record, &exit_code)) return exit_code;
  std::string error;
  auto session = open(&error);
  if (!session) {
    WriteAll(2, "letrdril: " + error + "\n");
    return 1;
  }
  std::string failure;
  try {
    Browse(
        *record.browser, *session, *session,
        [&record](const Text& name) { return ForgetInRecord(record, name); }, request.forget);
  } catch (const StoreError& read_error) {
    failure = read_error.what();
  } catch (const HangUpStop&) {
    // Left as it is: the hang-up gave the terminal back, and the window goes
    // with the process, which main ends as SIGHUP does.
    static_cast<void>(session.release());
    throw;
  }
  give_back(session);
  WriteAll(1, record.forgotten);
  WriteAll(2, record.not_forgotten);
  if (!failure.empty()) return CannotRead(record.path, failure);
  return record.not_forgotten.empty() ? 0 : 1;
}

}  // namespace

int ShowProgressInTerminal(const ProgressRequest& request) {
  return ShowProgress(
      request, [](std::string* error) { return TerminalSession::Open(error); },
      [](std::unique_ptr<TerminalSession>& session) {
        session->HandOverBelow();
        session->Restore();
      });
}

int ShowProgressInWindow(const ProgressRequest& request, bool square_pixels) {
  const int exit_code = ShowProgress(
      request,
      [square_pixels](std::string* error) {
        return WindowSession::Open({square_pixels, false}, error);
      },
      // Kept open to the end: the process ends without SDL's teardown, as
      // the drill's window does (main.cpp).
      [](std::unique_ptr<WindowSession>& session) { static_cast<void>(session.release()); });
  std::_Exit(exit_code);
}

std::unique_ptr<ProgressWriter> MakeProgressWriter(const std::string& front_end,
                                                   const std::string& version) {
  std::optional<std::string> path;
  try {
    path = ProgressPath();
  } catch (const StoreError& error) {
    auto refused = std::make_unique<ProgressWriter>("", front_end, version);
    refused->Refuse(error.what());
    return refused;
  }
  if (!path) return nullptr;
  return std::make_unique<ProgressWriter>(*path, front_end, version);
}

void FinishProgress(ProgressWriter* writer) {
  if (!writer) return;
  const std::string line = writer->Finish(kProgressFinishLimit);
  if (!line.empty()) WriteAll(2, line);
}

}  // namespace letrdril
