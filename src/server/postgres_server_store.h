// The class server's store in PostgreSQL, for a district's servers that
// share one database: the same tables and rules as the SQLite store, a
// schema version upgraded step by step (one server at a time, under an
// advisory lock), a pool of connections, and runs and letters added with
// ON CONFLICT DO NOTHING so that a record two servers receive is kept once.
#pragma once

#include <string>

#include "server/pg_pool.h"
#include "server/server_store.h"

namespace letrdril::server {

class PostgresServerStore : public ServerStore {
 public:
  // Connects `connections` times and brings the schema up to date; throws
  // PgError with the reason when it cannot. `upto_version` stops the
  // upgrade early (tests make databases of older versions with it).
  PostgresServerStore(const std::string& conninfo, int connections,
                      int upto_version = kServerSchemaVersion);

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

  // The database's schema version (for the upgrade tests).
  int SchemaVersion();

 private:
  PgPool pool_;
};

}  // namespace letrdril::server
