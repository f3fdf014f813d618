// The progress record in an SQLite file: opening it (made 0600, checked to
// be a progress file of a known schema, upgraded step by step), one small
// transaction per write, and loading it back. Every value is bound as a
// parameter. A file that is not a progress file, or is damaged, is never
// written to: opening it fails and it is left as it was. A symbolic link,
// anything but a regular file, and another user's file are refused, to read
// as to write; read, the file is opened read-only and nothing is left
// beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "progress/history.h"

struct sqlite3;

namespace letrdril {

// Why the record could not be opened, read or written, in a few words;
// `locked` when another program held the file's lock past the busy timeout
// (the same step may succeed later).
struct StoreError : std::runtime_error {
  explicit StoreError(const std::string& why, bool locked = false)
      : std::runtime_error(why), locked(locked) {}
  bool locked;
};

inline constexpr int kProgressSchemaVersion = 3;
inline constexpr std::int32_t kProgressApplicationId = 0x4C445250;  // "LDRP"

class ProgressDb {
 public:
  enum class Mode { kWrite, kRead };
  // Opens (kWrite: makes when missing, and upgrades) the file at `path`; the
  // folder must exist. Throws StoreError. Both modes check the file's id,
  // version and tables first; kWrite then checks every page (quick_check),
  // and tightens the file to 0600. Reading checks each page and row it reads
  // (and every page, for all the letters): damage gives a StoreError there.
  static std::unique_ptr<ProgressDb> Open(const std::string& path, Mode mode);
  ~ProgressDb();
  ProgressDb(const ProgressDb&) = delete;
  ProgressDb& operator=(const ProgressDb&) = delete;

  // A run with its end still "unknown" and a new random UUID; returns its id.
  // `class_link`: the class it is made under, for the outbox ("" for none).
  std::int64_t BeginRun(const Text& name, std::int64_t started_utc, const std::string& front_end,
                        const std::string& version, const std::string& class_link = "");
  void AddLetter(std::int64_t run, const LetterRecord& letter);
  // The end, and the letters never answered, in one transaction.
  void EndRun(std::int64_t run, RunEnd end, const std::vector<LetterRecord>& unanswered);
  // Deletes every run of the player `name` stands for, with its letters (and
  // so whatever of them a class has not had yet), in one transaction, the
  // freed pages overwritten and the log emptied, so that nothing of them is
  // left in the file. Returns the number of runs deleted.
  int ForgetPlayer(const Text& name);

  // Every run with its letters, in the order of their ids; or with `player`,
  // that player's runs, oldest first. One run at a time, as read: memory
  // does not grow with the record.
  void ForEachRun(const std::optional<Text>& player,
                  const std::function<void(const RunRecord&)>& each);
  // Every run with its letters, in the order of their ids.
  std::vector<RunRecord> LoadAll();
  // Every run without letters, for the player list.
  std::vector<RunRecord> LoadRunHeads();
  // One player's runs, oldest first; only the last `with_letters` carry
  // letters (all of them when it is negative).
  std::vector<RunRecord> LoadPlayer(const Text& name, int with_letters);

  sqlite3* handle() { return db_; }

 private:
  ProgressDb(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  void CheckAndUpgrade(Mode mode);
  // PRAGMA quick_check over `table` (and its index), or the whole file.
  void CheckPages(const char* table);
  void LoadLetters(std::vector<RunRecord>& runs, std::size_t first);
  [[noreturn]] void Fail(int code);

  sqlite3* db_;
  std::string path_;
  int version_ = 0;                       // the file's schema
  std::vector<std::string> made_beside_;  // read: the -wal and -shm that opening made
};

// The schema steps, applied in order from a file's user_version: step i
// takes version i to i + 1. Exposed for the upgrade's test.
void ApplyProgressSchemaStep(sqlite3* db, int from_version);

}  // namespace letrdril
