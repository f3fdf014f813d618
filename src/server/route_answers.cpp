// The routes' answers.
#include "server/route_answers.h"

#include <nlohmann/json.hpp>

namespace letrdril::server {
namespace {

// The teacher's pages: their own files only, no inline script or style, and
// no other site may frame them.
constexpr const char* kTeacherPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self';"
    " form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// The base of the other answers, holding the headers they share; callers add caching and policy
// headers to what it returns. The 11 is Beast's way to write HTTP/1.1.
Response Answer(http::status status, const std::string& type, std::string body) {
  Response response{status, 11};
  response.set(http::field::server, "letrdril-server");
  response.set(http::field::content_type, type);
  response.set("X-Content-Type-Options", "nosniff");
  // Within the server only (a browser then names this origin on its form
  // posts, which the teacher's page checks); never to another site.
  response.set("Referrer-Policy", "same-origin");
  response.body() = std::move(body);
  // Sets Content-Length from the body, so it must come after the body is in place.
  response.prepare_payload();
  return response;
}

}  // namespace

// The message goes through the JSON library for its escaping. Bytes that are not valid UTF-8 are
// replaced, where the default handler would throw while the error is being answered.
Response JsonAnswer(http::status status, std::string_view message) {
  Response response = Answer(status, "application/json",
                             nlohmann::json({{"error", message}})
                                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  response.set(http::field::cache_control, "no-store");
  return response;
}

// Written by hand, since numbers need no escaping: 3 runs and 12 letters give {"stored_runs": 3,
// "stored_letters": 12}.
Response StoredAnswer(const StoredCounts& counts) {
  Response response = Answer(http::status::ok, "application/json",
                             "{\"stored_runs\": " + std::to_string(counts.runs) +
                                 ", \"stored_letters\": " + std::to_string(counts.letters) + "}");
  response.set(http::field::cache_control, "no-store");
  return response;
}

Response UnavailableAnswer() {
  Response response = JsonAnswer(http::status::service_unavailable, "the store cannot take it now");
  // In seconds: asks the client to wait before it posts again.
  response.set(http::field::retry_after, "5");
  return response;
}

Response PlainAnswer(http::status status, std::string_view text) {
  return Answer(status, "text/plain; charset=utf-8", std::string(text));
}

// Sets neither a cache rule nor a content policy, unlike HtmlAnswer.
Response StaticAnswer(const std::string& content_type, const std::string& body) {
  return Answer(http::status::ok, content_type, body);
}

Response HtmlAnswer(http::status status, std::string body) {
  Response response = Answer(status, "text/html; charset=utf-8", std::move(body));
  response.set("Content-Security-Policy", kTeacherPolicy);
  response.set(http::field::cache_control, "no-store");
  return response;
}

Response RedirectAnswer(const std::string& location) {
  // A 303 makes the browser fetch the new address with GET, so reloading the page after a form
  // post does not send the form again.
  Response response = Answer(http::status::see_other, "text/plain; charset=utf-8", "");
  response.set(http::field::location, location);
  response.set(http::field::cache_control, "no-store");
  return response;
}

// Strips spaces and tabs at both ends and leaves inner ones and line breaks: " a b\t" gives "a b".
// Text of blanks alone ends as an empty string.
std::string TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace letrdril::server
