// Passwords, tokens and logins over libsodium.
#include "server/teacher_auth.h"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace letrdril::server {
namespace {

// Checks teachers' passwords and issues the random tokens that stand for their sessions. A login
// first asks the store whether the address and the account name still have failures left, then
// checks the password, and charges both limits only when it fails. On success the store gets the
// token's hash while the caller gets the token itself, so later lookups and the logout hash what
// the cookie brings and search by that.
void StartSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

// Failed logins: a few at once, then one a minute, per address and per
// account name (known or not, so the limit tells nothing).
constexpr double kFailuresPerSecond = 1.0 / 60;
constexpr double kAddressFailures = 10;
constexpr double kAccountFailures = 5;

}  // namespace

std::string HashPassword(const std::string& password) {
  StartSodium();
  char hash[crypto_pwhash_STRBYTES];
  // The text written is zero-terminated and holds the salt and the cost settings too, so checking
  // needs nothing else.
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("not enough memory to hash the password");
  }
  return hash;
}

bool PasswordMatches(const std::string& hash, const std::string& password) {
  StartSodium();
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string RandomToken() {
  StartSodium();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // 32 bytes are 256 bits; at 6 bits a character that makes 43 characters, plus the closing zero.
  char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, bytes, sizeof bytes,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return text;
}

std::string TokenHash(const std::string& token) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

bool SameToken(const std::string& a, const std::string& b) {
  // The sizes must match first, because sodium_memcmp reads the same number of bytes from both.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

TeacherAuth::TeacherAuth(ServerStore& store)
    : store_(store), dummy_hash_(HashPassword(RandomToken())) {}

TeacherAuth::Login TeacherAuth::LogIn(const std::string& name, const std::string& password,
                                      const std::string& address, std::int64_t now_utc) {
  Login login;
  // The limits live in the store, so that a guesser sent round several
  // servers meets the same ones.
  const struct {
    std::string key;
    double burst;
  } limits[] = {{"address:" + address, kAddressFailures}, {"teacher:" + name, kAccountFailures}};
  for (const auto& limit : limits) {
    // Spending 0 only asks for the level, so a successful login costs nothing.
    const double tokens = store_.SpendToken(limit.key, kFailuresPerSecond, limit.burst, 0, now_utc);
    if (tokens < 1.0) {
      // The wait until one whole token is back: with 0.33 left, 0.67 * 60 = 40.2, so 41 seconds.
      login.retry_after =
          std::max(1, static_cast<int>(std::ceil((1.0 - tokens) / kFailuresPerSecond)));
      login.result = LoginResult::kLimited;
      return login;
    }
  }
  const std::optional<TeacherLogin> teacher = store_.FindTeacher(name);
  // Computed ahead of the test below, so that short-circuiting cannot skip the slow hash for an
  // unknown name.
  const bool matches = PasswordMatches(teacher ? teacher->password_hash : dummy_hash_, password);
  if (!teacher || !matches) {
    for (const auto& limit : limits) {
      store_.SpendToken(limit.key, kFailuresPerSecond, limit.burst, 1, now_utc);
    }
    login.result = LoginResult::kFailed;
    return login;
  }
  login.token = RandomToken();
  store_.AddSession(TokenHash(login.token), teacher->id, RandomToken(), now_utc + kSessionSeconds);
  login.result = LoginResult::kOk;
  return login;
}

std::optional<SessionInfo> TeacherAuth::Session(const std::string& token, std::int64_t now_utc) {
  // Real tokens have 43 characters; anything far longer is refused before it is hashed.
  if (token.empty() || token.size() > 128) return std::nullopt;
  return store_.FindSession(TokenHash(token), now_utc);
}

void TeacherAuth::LogOut(const std::string& token) {
  if (!token.empty()) store_.DeleteSession(TokenHash(token));
}

}  // namespace letrdril::server
