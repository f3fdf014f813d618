// AlsaConfigFile: a file of its own in the test's temporary folder.
#include "alsa_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>

namespace letrdril::testing {

AlsaConfigFile::AlsaConfigFile(std::string_view text) {
  static std::atomic<int> count{0};
  path_ = ::testing::TempDir() + "letrdril_alsa_" + std::to_string(getpid()) + "_" +
          std::to_string(count++) + ".conf";
  std::ofstream(path_) << text;
}

AlsaConfigFile::~AlsaConfigFile() {
  std::remove(path_.c_str());
}

}  // namespace letrdril::testing
