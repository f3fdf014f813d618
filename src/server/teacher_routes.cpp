// The teacher's page: logins and sessions, classes, the class's table, a
// child's report, the CSV, and Forget and Delete (each confirmed on a page
// of its own). Every change is a POST with the session's CSRF token.
#include "server/class_code.h"
#include "server/class_report.h"
#include "server/html_text.h"
#include "server/qr_svg.h"
#include "server/route_answers.h"
#include "server/server_routes.h"
#include "server/teacher_pages.h"

namespace letrdril::server {
namespace {

// Answers the requests of the teacher's pages in two stages. Teacher refuses wrong methods and
// foreign origins, serves the login, and then turns the cookie's token into a session; from there
// on each POST must also carry that session's CSRF token. A path below one class goes on to
// ClassRoute, but only once the class is found and belongs to the session's teacher, so ClassRoute
// repeats none of these checks. The helpers in front read and write the cookie and make request
// text fit for links and file names.
constexpr std::size_t kMaxClassName = 100;

// Walks the Cookie header fields pair by pair and returns the first value under this name, or an
// empty string. With "a=1; b=2" the first pass takes "a=1" and leaves " b=2", whose leading space
// is dropped before the names are compared.
std::string CookieValue(const Request& request, std::string_view name) {
  for (const auto& field : request) {
    if (field.name() != http::field::cookie) continue;
    std::string_view cookies(field.value().data(), field.value().size());
    while (!cookies.empty()) {
      const std::size_t end = cookies.find(';');
      std::string_view pair = cookies.substr(0, end);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      const std::size_t equals = pair.find('=');
      if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
        // Split at the first equals sign only, so a value may itself contain one.
        return std::string(pair.substr(equals + 1));
      }
      // The last pair has no semicolon after it; emptying the view ends the loop, where end + 1
      // would wrap to 0 and read the same pair for ever.
      cookies = end == std::string_view::npos ? std::string_view() : cookies.substr(end + 1);
    }
  }
  return {};
}

// Login and logout both build the cookie here, so its name and Path match and the browser replaces
// the one it holds instead of keeping two.
std::string SessionCookie(const std::string& token, std::int64_t max_age) {
  return std::string(kSessionCookie) + "=" + token +
         "; Path=/teacher; Max-Age=" + std::to_string(max_age) +
         "; Secure; HttpOnly; SameSite=Strict";
}

// Letters, digits, dots and hyphens, plus the colon and brackets that a port or an IPv6 address
// needs. Spaces, slashes, quotes and control characters fail, as does an empty host.
bool IsHost(std::string_view host) {
  return !host.empty() && host.size() <= 255 &&
         host.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-[]:") ==
             std::string_view::npos;
}

// A form post from another site is refused even before its token is read.
bool SameOrigin(const Request& request) {
  // A request without an Origin header passes here; for a post within a session the CSRF token is
  // still compared later.
  const auto origin = request.find(http::field::origin);
  if (origin == request.end()) return true;
  return origin->value() == "https://" + std::string(request[http::field::host]);
}

Response Forbidden() {
  return HtmlAnswer(http::status::forbidden,
                    ConfirmPage("Not done",
                                "This form is out of date. Go back, reload the page and "
                                "try again.",
                                "/teacher/logout", {}, "Log out", "/teacher"));
}

// A file name's part from the class's name: letters, digits, - and _.
std::string FileNamePart(const std::string& name) {
  // Works byte by byte, so a letter of two bytes in UTF-8 becomes two hyphens: "Room 4" gives
  // "Room-4". No quote or line break is left to end the quoted file name in the header early.
  std::string part;
  for (const char c : name) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    part += keep ? c : '-';
  }
  return part.empty() ? "class" : part;
}

}  // namespace

// The configured host wins over the request's Host header. Whichever is taken must pass IsHost,
// otherwise the link names localhost.
std::string ServerRoutes::ClassLink(const Request& request, const std::string& code) const {
  std::string host = settings_.public_host;
  if (host.empty()) host = std::string(request[http::field::host]);
  if (!IsHost(host)) host = "localhost";
  return "https://" + host + "/c/" + code + "/";
}

// The order of the steps matters: the login is handled before the session is asked for, since
// nobody has one yet, and the CSRF check stands before all routes that change something.
Response ServerRoutes::Teacher(const std::string& path, const std::string& query, Request& request,
                               const Peer& peer) {
  const bool post = request.method() == http::verb::post;
  if (!post && request.method() != http::verb::get) {
    return PlainAnswer(http::status::method_not_allowed, "Method not allowed\n");
  }
  if (post && !SameOrigin(request)) return Forbidden();
  const std::int64_t now = now_();
  const auto form = post ? ParseForm(request.body()) : std::map<std::string, std::string>{};
  // A missing field reads as an empty string, the same as one sent empty; on a GET the form is an
  // empty map.
  const auto field = [&form](const char* name) {
    const auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
  };

  if (path == "/teacher/login" && post) {
    const TeacherAuth::Login login =
        auth_.LogIn(field("name"), field("password"), peer.address, now);
    if (login.result == TeacherAuth::LoginResult::kOk) {
      Response response = RedirectAnswer("/teacher");
      response.set(http::field::set_cookie, SessionCookie(login.token, kSessionSeconds));
      return response;
    }
    if (login.result == TeacherAuth::LoginResult::kLimited) {
      // Minutes are rounded up, so the page does not name too short a wait: 60 seconds give (60 +
      // 59) / 60 = 1, and 61 give 120 / 60 = 2. The Retry-After header carries the exact seconds.
      Response response = HtmlAnswer(
          http::status::too_many_requests,
          LoginPage("Login failed. Too many tries: wait " +
                    std::to_string((login.retry_after + 59) / 60) + " minute(s) and try again."));
      response.set(http::field::retry_after, std::to_string(login.retry_after));
      return response;
    }
    return HtmlAnswer(http::status::unauthorized, LoginPage("Login failed."));
  }

  const std::string token = CookieValue(request, kSessionCookie);
  const std::optional<SessionInfo> session = auth_.Session(token, now);
  if (!session) {
    // Without a session every page is the login, and no change is made.
    if (post) return HtmlAnswer(http::status::forbidden, LoginPage("Log in first."));
    if (path == "/teacher") return HtmlAnswer(http::status::ok, LoginPage(""));
    return RedirectAnswer("/teacher");
  }
  // The one token check for all posts below, those of ClassRoute included; a new route that
  // changes data must come after it.
  if (post && !SameToken(field("csrf"), session->csrf_token)) return Forbidden();

  if (path == "/teacher" && !post) {
    return HtmlAnswer(http::status::ok,
                      ClassesPage(*session, store_.ClassesOf(session->teacher_id)));
  }
  if (path == "/teacher/logout" && post) {
    auth_.LogOut(token);
    Response response = RedirectAnswer("/teacher");
    // A Max-Age of 0 makes the browser drop the cookie at once; the session itself was ended by
    // LogOut.
    response.set(http::field::set_cookie, SessionCookie("", 0));
    return response;
  }
  if (path == "/teacher/classes" && post) {
    // Trimmed before it is measured, so a name of nothing but spaces is refused as empty.
    const std::string name = TrimSpaces(field("name"));
    if (name.empty() || name.size() > kMaxClassName) {
      return HtmlAnswer(http::status::bad_request,
                        ConfirmPage("Not done", "A class's name has 1 to 100 characters.",
                                    "/teacher", {}, "Back", "/teacher"));
    }
    ClassInfo info{NewClassCode(), name, session->teacher_id, now};
    store_.AddClass(info);
    return RedirectAnswer("/teacher/c/" + info.code + "/");
  }
  constexpr std::string_view kClasses = "/teacher/c/";
  if (path.starts_with(kClasses)) {
    const std::string rest = path.substr(kClasses.size());
    // For "CODE/child" the code is what stands before the slash and "child" is handed to
    // ClassRoute; "CODE/" hands over an empty rest, the class's own page.
    const std::size_t slash = rest.find('/');
    const std::string code = rest.substr(0, slash);
    // Text that is not shaped like a class code never reaches the store.
    const std::optional<ClassInfo> info = IsClassCode(code) ? store_.FindClass(code) : std::nullopt;
    // Another teacher's class is not there for this one.
    if (info && info->teacher_id == session->teacher_id) {
      // This must come before the substr below: without a slash, npos + 1 wraps to 0 and
      // ClassRoute would get the code itself as its rest.
      if (slash == std::string::npos) return RedirectAnswer("/teacher/c/" + code + "/");
      return ClassRoute(*session, *info, rest.substr(slash + 1), query, request);
    }
  }
  return HtmlAnswer(http::status::not_found, NotFoundPage());
}

// Relies on Teacher having checked the owner and, for a post, the token. In the forget and delete
// routes a GET only shows the confirmation, and the POST it leads to makes the change.
Response ServerRoutes::ClassRoute(const SessionInfo& session, const ClassInfo& info,
                                  const std::string& rest, const std::string& query,
                                  Request& request) {
  const bool post = request.method() == http::verb::post;
  // A post's arguments come from its body alone; the query string is ignored then.
  const auto args = ParseForm(post ? std::string_view(request.body()) : std::string_view(query));
  const auto arg = [&args](const char* name) {
    const auto it = args.find(name);
    return it == args.end() ? std::string() : it->second;
  };
  const std::string home = "/teacher/c/" + info.code + "/";

  if (rest.empty() && !post) {
    const ClassTable table = SummariseClass(store_.ClassChildren(info.code, kReportWindow));
    return HtmlAnswer(http::status::ok,
                      ClassPage(session, info, ClassLink(request, info.code), table));
  }
  if (rest == "qr.svg" && !post) {
    const std::optional<std::string> svg = QrSvg(ClassLink(request, info.code));
    if (!svg) return PlainAnswer(http::status::not_found, "Not found\n");
    Response response = StaticAnswer("image/svg+xml", *svg);
    response.set(http::field::cache_control, "no-store");
    return response;
  }
  if (rest == "class.csv" && !post) {
    // With nullopt in place of a name the runs are not narrowed to one child.
    Response response = StaticAnswer("text/csv; charset=utf-8",
                                     ClassCsv(store_.ClassRuns(info.code, std::nullopt)));
    response.set(http::field::content_disposition, "attachment; filename=\"letrdril-" +
                                                       FileNamePart(info.name) + "-" +
                                                       UtcDate(now_()) + ".csv\"");
    response.set(http::field::cache_control, "no-store");
    return response;
  }
  // The store knows children by the converted name. If the conversion fails, the child and forget
  // routes are both passed over and the request ends as not found.
  const std::optional<Text> name = Cp437FromUtf8Name(arg("name"));
  if (rest == "child" && !post && name) {
    std::vector<RunRecord> runs;
    for (ClassRun& run : store_.ClassRuns(info.code, *name)) runs.push_back(std::move(run.record));
    if (runs.empty()) return HtmlAnswer(http::status::not_found, NotFoundPage());
    return HtmlAnswer(http::status::ok, ChildPage(info, SummarisePlayer(*name, runs)));
  }
  if (rest == "forget" && name) {
    if (post) {
      store_.ForgetChild(info.code, *name);
      return RedirectAnswer(home);
    }
    // The text as it was sent, not the converted name: it is shown and put in the form, and the
    // POST converts it again.
    const std::string shown = arg("name");
    return HtmlAnswer(
        http::status::ok,
        ConfirmPage("Forget " + shown,
                    "Forget " + shown + "? Every run of " + shown + " in " + info.name +
                        " is deleted from the server. The devices keep their own "
                        "records.",
                    home + "forget", {{"csrf", session.csrf_token}, {"name", shown}},
                    "Forget " + shown, home));
  }
  if (rest == "delete") {
    if (post) {
      // The store goes first: if it throws, classes_ is left as it was and no redirect claims
      // success.
      store_.DeleteClass(info.code);
      classes_.Forget(info.code);
      return RedirectAnswer("/teacher");
    }
    return HtmlAnswer(
        http::status::ok,
        ConfirmPage(
            "Delete " + info.name,
            "Delete the class " + info.name + " and every run in it? Its link stops working.",
            home + "delete", {{"csrf", session.csrf_token}}, "Delete class", home));
  }
  return HtmlAnswer(http::status::not_found, NotFoundPage());
}

}  // namespace letrdril::server
