// The class server's store in one SQLite file: WAL, synchronous=FULL,
// foreign keys on, a schema version upgraded step by step, the integrity
// checked at every start, the file made 0600. One connection writes (the
// store writer's thread and the teacher's changes, in turn), with the
// devices' statements prepared once; another reads beside it, which WAL
// allows; a third moves the WAL's pages into the file every second on a
// thread of its own, so that no commit waits for that. The writer copies
// the few pages left itself once the WAL is large, so that it starts again.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/sqlite_statement.h"
#include "server/server_store.h"

namespace letrdril::server {

class SqliteServerStore : public ServerStore {
 public:
  // Opens (or makes) the file and brings its schema up to date; throws
  // sqlite::Error with the reason when it cannot. `upto_version` stops the
  // upgrade early (tests make files of older versions with it).
  explicit SqliteServerStore(const std::string& path, int upto_version = kServerSchemaVersion);
  ~SqliteServerStore() override;

  std::optional<TeacherLogin> FindTeacher(const std::string& name) override;
  void SetTeacher(const std::string& name, const std::string& password_hash) override;
  void AddSession(const std::string& token_hash, std::int64_t teacher_id,
                  const std::string& csrf_token, std::int64_t expires_utc) override;
  std::optional<SessionInfo> FindSession(const std::string& token_hash,
                                         std::int64_t now_utc) override;
  void DeleteSession(const std::string& token_hash) override;
  void AddClass(const ClassInfo& info) override;
  std::optional<ClassInfo> FindClass(const std::string& code) override;
  std::vector<ClassInfo> ClassesOf(std::int64_t teacher_id) override;
  void DeleteClass(const std::string& code) override;
  int ForgetChild(const std::string& code, const Text& name) override;
  std::vector<StoredCounts> StoreBatches(const std::vector<RunsBatch>& batches) override;
  std::vector<ChildRuns> ClassChildren(const std::string& code, int recent) override;
  std::vector<ClassRun> ClassRuns(const std::string& code,
                                  const std::optional<Text>& name) override;
  int DeleteRunsBefore(std::int64_t received_utc) override;
  void DeleteExpiredSessions(std::int64_t now_utc) override;
  double SpendToken(const std::string& key, double per_second, double burst, double spend,
                    std::int64_t now_utc) override;
  void DeleteFullBuckets(std::int64_t now_utc) override;

  // The file's schema version (for the upgrade tests).
  int SchemaVersion();

 private:
  StoredCounts StoreBatch(const RunsBatch& batch);

  void CheckpointLoop();

  sqlite3* writer_ = nullptr;
  sqlite3* reader_ = nullptr;
  sqlite3* checkpointer_ = nullptr;
  // The devices' posts' statements on the writer's connection, prepared once.
  std::unique_ptr<sqlite::StatementCache> posts_;
  int wal_frames_ = 0;  // the WAL's pages after the writer's last commit
  std::mutex write_mutex_;
  std::mutex read_mutex_;
  std::mutex checkpoint_mutex_;
  std::condition_variable checkpoint_wake_;
  bool stopping_ = false;
  std::thread checkpoint_thread_;
};

}  // namespace letrdril::server
