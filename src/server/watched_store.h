// The store as the server uses it, watched: the first call that fails after
// one that worked says so in the log, and the first that works after a
// failure says that the store is back, so that a database gone away for a
// minute is said once, however many requests met it (each is answered 503
// and its device tries again). Every call is passed on unchanged; a failure
// is thrown on to the caller.
#pragma once

#include <atomic>
#include <exception>
#include <type_traits>

#include "server/server_store.h"

namespace letrdril::server {

class WatchedStore : public ServerStore {
 public:
  explicit WatchedStore(ServerStore& store) : store_(store) {}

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

 private:
  template <typename Call>
  auto Watch(Call&& call) {
    try {
      if constexpr (std::is_void_v<decltype(call())>) {
        call();
        Worked();
      } else {
        auto result = call();
        Worked();
        return result;
      }
    } catch (const std::exception& error) {
      Failed(error);
      throw;
    }
  }
  void Worked();
  void Failed(const std::exception& error);

  ServerStore& store_;
  std::atomic<bool> down_{false};
};

}  // namespace letrdril::server
