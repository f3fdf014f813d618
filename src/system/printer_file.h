// The printer copy's destination: the file that LETRDRIL_PRINTER names,
// opened for appending only when the copy is first switched on. With the
// variable unset or empty the copy is discarded.
//
// The copy never holds up the drill: the file is opened and written without
// blocking (a FIFO that nobody reads takes nothing; one whose reader falls
// behind gets what it has room for, the rest kept back a little while for
// the next write). When the copy cannot be written, it stops, and why is
// kept for one line on standard error once the screen is given back.
#pragma once

#include <string>

#include "console/ports.h"

namespace letrdril {

inline constexpr const char* kPrinterVariable = "LETRDRIL_PRINTER";

class PrinterFile : public Printer {
 public:
  explicit PrinterFile(std::string path) : path_(std::move(path)) {}
  ~PrinterFile() override;
  PrinterFile(const PrinterFile&) = delete;
  PrinterFile& operator=(const PrinterFile&) = delete;

  // Appends the text as PrinterTextFromCp437 gives it.
  void Write(std::string_view cp437) override;

  // Why the copy stopped, as one line for standard error ("" while it works).
  const std::string& failure() const { return failure_; }

  // Text kept back for a reader that falls behind, at most; past it the copy stops.
  static constexpr std::size_t kBacklogLimit = 64 * 1024;

 private:
  void Fail(const std::string& why);
  // Writes what the backlog holds, as far as the file takes it now.
  bool Flush();

  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
  std::string backlog_;
  std::string failure_;
};

}  // namespace letrdril
