// Teachers' passwords and sessions: Argon2id hashes through libsodium's
// crypto_pwhash (only the hash is kept), session tokens of 32 random bytes
// kept in the store only as their SHA-256, a CSRF token per session, and
// login limits per address and per account kept in the store (shared by
// every server on it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/server_store.h"

namespace letrdril::server {

inline constexpr const char* kSessionCookie = "letrdril_session";
inline constexpr std::int64_t kSessionSeconds = 12 * 3600;

// Throws std::runtime_error when libsodium cannot start or hash.
std::string HashPassword(const std::string& password);
bool PasswordMatches(const std::string& hash, const std::string& password);

// 32 random bytes as URL-safe base64 without padding.
std::string RandomToken();
// The SHA-256 of a token, as raw bytes (the store's key for a session).
std::string TokenHash(const std::string& token);
// Compares in time that does not depend on where they differ.
bool SameToken(const std::string& a, const std::string& b);

class TeacherAuth {
 public:
  explicit TeacherAuth(ServerStore& store);

  enum class LoginResult { kOk, kFailed, kLimited };
  struct Login {
    LoginResult result = LoginResult::kFailed;
    std::string token;    // the cookie's value when kOk
    int retry_after = 0;  // seconds, when kLimited
  };
  Login LogIn(const std::string& name, const std::string& password, const std::string& address,
              std::int64_t now_utc);

  // The session a cookie's token stands for, while it has not expired.
  std::optional<SessionInfo> Session(const std::string& token, std::int64_t now_utc);
  void LogOut(const std::string& token);

 private:
  ServerStore& store_;
  std::string dummy_hash_;  // checked for unknown names, so they take as long
};

}  // namespace letrdril::server
