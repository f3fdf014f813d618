// What the class server keeps, behind one interface: teachers and their
// sessions, classes, and the runs the devices send with their letters. The
// SQLite store is the first implementation; any other (a database server)
// keeps the same rows with the same rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "progress/history.h"
#include "server/runs_request.h"

namespace letrdril::server {

// The schema version this build writes, in every store; a database of a
// newer one is refused.
inline constexpr int kServerSchemaVersion = 4;

struct ClassInfo {
  std::string code;
  std::string name;  // the teacher's words for it
  std::int64_t teacher_id = 0;
  std::int64_t created_utc = 0;
};

struct TeacherLogin {
  std::int64_t id = 0;
  std::string password_hash;  // libsodium's crypto_pwhash_str form
};

struct SessionInfo {
  std::int64_t teacher_id = 0;
  std::string teacher_name;
  std::string csrf_token;
  std::int64_t expires_utc = 0;
};

// One device's post under one class, stamped with the time it arrived.
struct RunsBatch {
  std::string class_code;
  std::int64_t received_utc = 0;
  RunsPost post;
};

struct StoredCounts {
  int runs = 0;         // new runs
  int letters = 0;      // new (run, letter) rows
  std::string refusal;  // not empty: the batch was refused whole (a 400)
};

// A run as the teacher's views read it: the record the report draws from,
// with the server's own times. `record.started_utc` is the time the server
// received the run (its clock, not the device's), so that a device's wrong
// clock never reorders a child's runs; `device_started_utc` is the device's.
struct ClassRun {
  RunRecord record;  // record.id: the server's own number of the run
  std::string uuid;
  std::string device;
  std::int64_t device_started_utc = 0;
  std::vector<std::int64_t> letter_received_utc;  // beside record.letters
};

// One child of a class: the latest spelling of the name, all runs counted,
// and the last runs (oldest first) the table's averages are drawn from.
struct ChildRuns {
  Text name;
  int runs = 0;
  std::vector<ClassRun> recent;
};

class ServerStore {
 public:
  virtual ~ServerStore() = default;

  virtual std::optional<TeacherLogin> FindTeacher(const std::string& name) = 0;
  // Adds the teacher, or gives an existing one the new hash.
  virtual void SetTeacher(const std::string& name, const std::string& password_hash) = 0;

  // Sessions by the SHA-256 of their token (the token itself is never kept).
  virtual void AddSession(const std::string& token_hash, std::int64_t teacher_id,
                          const std::string& csrf_token, std::int64_t expires_utc) = 0;
  virtual std::optional<SessionInfo> FindSession(const std::string& token_hash,
                                                 std::int64_t now_utc) = 0;
  virtual void DeleteSession(const std::string& token_hash) = 0;

  virtual void AddClass(const ClassInfo& info) = 0;
  virtual std::optional<ClassInfo> FindClass(const std::string& code) = 0;
  virtual std::vector<ClassInfo> ClassesOf(std::int64_t teacher_id) = 0;
  // The class with all its runs.
  virtual void DeleteClass(const std::string& code) = 0;
  // Every run of the child `name` stands for (by PlayerKey) in the class.
  virtual int ForgetChild(const std::string& code, const Text& name) = 0;

  // The batches in one transaction, committed before this returns; one
  // result per batch. Throws when the store cannot take them (a 503).
  virtual std::vector<StoredCounts> StoreBatches(const std::vector<RunsBatch>& batches) = 0;

  // Each child of the class with its last `recent` runs, by PlayerKey.
  virtual std::vector<ChildRuns> ClassChildren(const std::string& code, int recent) = 0;
  // All runs of the class (of one child, when `name` is given), in the
  // order the server received them.
  virtual std::vector<ClassRun> ClassRuns(const std::string& code,
                                          const std::optional<Text>& name) = 0;

  // Runs received before the time go, with their letters; returns how many.
  virtual int DeleteRunsBefore(std::int64_t received_utc) = 0;
  // Sessions past their expiry go.
  virtual void DeleteExpiredSessions(std::int64_t now_utc) = 0;

  // A token bucket kept in the store, so that every server on it counts
  // against the same limit (failed logins by address and by account): the
  // bucket `key` is refilled at `per_second` up to `burst` (a new one is
  // full), then `spend` tokens leave it (never below none). Returns the
  // tokens left; one atomic step, whichever server asks.
  virtual double SpendToken(const std::string& key, double per_second, double burst, double spend,
                            std::int64_t now_utc) = 0;
  // Buckets that are full again go (a new one would be the same).
  virtual void DeleteFullBuckets(std::int64_t now_utc) = 0;
};

}  // namespace letrdril::server
