// The printer copy's destination: the file that LETRDRIL_PRINTER names,
// opened for appending only when the copy is first switched on. With the
// variable unset or empty the copy is discarded.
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

 private:
  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
};

}  // namespace letrdril
