// How a test starts a program of the project: the environment it hands over
// (its own, less the variables the test decides, plus the test's entries) and
// a spawn with the standard files pointed at the test's folder.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace letrdril::testing {

class ChildEnvironment {
 public:
  // This process's environment without every entry that starts with one of
  // `dropped` ("NAME=" for one variable, "PREFIX_" for a family).
  explicit ChildEnvironment(const std::vector<std::string>& dropped) {
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      if (std::none_of(dropped.begin(), dropped.end(),
                       [&](const std::string& prefix) { return entry.starts_with(prefix); }))
        entries_.emplace_back(entry);
    }
  }

  // NAME=value, in the place of any entry of that name.
  void Set(const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(entries_, [&](const std::string& e) { return e.starts_with(name); });
    entries_.push_back(entry);
  }

  // The entries as posix_spawn takes them, valid until the next Set.
  char** data() {
    pointers_.clear();
    for (std::string& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
    return pointers_.data();
  }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

// Starts `program` with `arguments`, its standard input read from `input`
// and its output and errors written to DIR/out.txt and DIR/err.txt; with
// `own_session`, in a session of its own (no controlling terminal). Returns
// posix_spawn's result.
inline int SpawnWithFiles(pid_t* pid, const std::string& program,
                          std::vector<std::string> arguments, ChildEnvironment& environment,
                          const std::string& input, const std::string& dir,
                          bool own_session = true) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir + "/out.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (dir + "/err.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_session) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const int spawned =
      posix_spawn(pid, program.c_str(), &actions, &attributes, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned;
}

}  // namespace letrdril::testing
