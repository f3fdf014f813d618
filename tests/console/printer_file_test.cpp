// The printer copy's file: appended to as it comes, never blocking, and one
// line of why when it cannot be written.
#include "system/printer_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace letrdril::testing {
namespace {

std::string TempPath(const std::string& what) {
  return ::testing::TempDir() + "letrdril_printer_" + std::to_string(getpid()) + "_" + what;
}

TEST(PrinterFile, AppendsToAFileAsTheTextComes) {
  const std::string path = TempPath("file");
  std::ofstream(path) << "kept\n";
  {
    PrinterFile printer(path);
    printer.Write("ab\r\n");
    printer.Write("c");
    EXPECT_EQ(printer.failure(), "");
  }
  std::ifstream file(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "kept\nab\nc");
  std::remove(path.c_str());
}

// Each returns at once, however much is written, and says why once.
TEST(PrinterFile, ACopyThatCannotBeWrittenStopsAndSaysWhy) {
  const std::string directory = TempPath("dir");
  const std::string lonely_fifo = TempPath("lonely.fifo");
  const std::string full_fifo = TempPath("full.fifo");
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(lonely_fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(full_fifo.c_str(), 0600), 0);
  // A reader that never reads.
  const int reader = open(full_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {directory, "Is a directory"},
      {"/dev/full", "No space left on device"},
      {lonely_fifo, "nobody reads the FIFO"},
      {full_fifo, "its reader takes nothing"},
  };
  const std::string line(100, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PrinterFile printer(c.path);
    for (int i = 0; i < 5000; ++i) printer.Write(line + "\r\n");
    EXPECT_EQ(printer.failure(), "letrdril: the printer copy to " + c.path + " stopped: " + c.why);
  }
  close(reader);
  for (const std::string& path : {lonely_fifo, full_fifo}) std::remove(path.c_str());
  rmdir(directory.c_str());
}

// A reader that goes away: the write fails with EPIPE instead of the
// signal ending the process.
TEST(PrinterFile, AReaderThatGoesAwayStopsTheCopyAndNotTheProgram) {
  const std::string fifo = TempPath("gone.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  PrinterFile printer(fifo);
  printer.Write("a");
  close(reader);
  printer.Write("b");
  EXPECT_EQ(printer.failure(), "letrdril: the printer copy to " + fifo + " stopped: Broken pipe");
  std::remove(fifo.c_str());
}

}  // namespace
}  // namespace letrdril::testing
