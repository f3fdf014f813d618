// The answers the routes give, each with the headers every answer of this
// server carries (no sniffing, no referrer, no framing).
#pragma once

#include <boost/beast/core/string.hpp>
#include <string>
#include <string_view>

#include "server/http_types.h"
#include "server/server_store.h"

namespace letrdril::server {

namespace beast = boost::beast;

// {"error": MESSAGE} with the status.
Response JsonAnswer(http::status status, std::string_view message);
// 200 {"stored_runs": N, "stored_letters": M}
Response StoredAnswer(const StoredCounts& counts);
// 503 with Retry-After.
Response UnavailableAnswer();
Response PlainAnswer(http::status status, std::string_view text);
Response StaticAnswer(const std::string& content_type, const std::string& body);
// A teacher's page: HTML under the teacher's policy, never cached.
Response HtmlAnswer(http::status status, std::string body);
// 303 See Other to `location` (a path of this server).
Response RedirectAnswer(const std::string& location);

std::string TrimSpaces(std::string_view text);
// The teacher's page's own small script.
const std::string& TeacherScript();

}  // namespace letrdril::server
