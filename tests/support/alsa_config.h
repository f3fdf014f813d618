// A sound configuration file for a program under test, as ALSA_CONFIG_PATH
// names it: by default a device that takes the samples and plays nothing, so
// that no test beeps and none needs a sound card. Removed with the object.
#pragma once

#include <string>
#include <string_view>

namespace letrdril::testing {

inline constexpr std::string_view kNullSoundDevice = "pcm.!default { type null }\n";

class AlsaConfigFile {
 public:
  explicit AlsaConfigFile(std::string_view text = kNullSoundDevice);
  ~AlsaConfigFile();
  AlsaConfigFile(const AlsaConfigFile&) = delete;
  AlsaConfigFile& operator=(const AlsaConfigFile&) = delete;

  // The value for ALSA_CONFIG_PATH: the system's configuration, then this.
  std::string ConfigPath() const { return "/usr/share/alsa/alsa.conf:" + path_; }

 private:
  std::string path_;
};

}  // namespace letrdril::testing
