// The routes: the page's files and the devices' API; the teacher's page is
// in teacher_routes.cpp.
#include "server/server_routes.h"

#include <variant>

#include "server/class_code.h"
#include "server/route_answers.h"
#include "server/runs_request.h"
#include "server/teacher_pages.h"

namespace letrdril::server {

// Answers each HTTP request by its path: a device's runs, the teacher's pages, or the files of the
// page, also under a class's link. Handle splits off the query, tries the prefixes in turn and
// answers an exception as unavailable. Posted runs go on to the store writer, whose callback
// replies later; the other paths are answered before Handle returns. The store, writer, page and
// auth are held by reference, so they must outlive this object.
ServerRoutes::ServerRoutes(ServerStore& store, StoreWriter& writer, const PageFiles& page,
                           TeacherAuth& auth, RouteSettings settings, Clock now)
    : store_(store),
      classes_(store),
      writer_(writer),
      page_(page),
      auth_(auth),
      settings_(std::move(settings)),
      now_(std::move(now)),
      device_posts_(settings_.device_posts_per_second, settings_.device_post_burst),
      css_(TeacherCss()) {}

void ServerRoutes::Handle(Request&& request, const Peer& peer, Reply reply) {
  const std::string target(request.target());
  const std::size_t question = target.find('?');
  const std::string path = target.substr(0, question);
  const std::string query = question == std::string::npos ? "" : target.substr(question + 1);
  try {
    // /api/classes/CODE/runs
    constexpr std::string_view kApi = "/api/classes/";
    // The route must match to its end: "/api/classes/CODE/runs" leaves "CODE/runs", split at the
    // slash into the code and "/runs". A further segment or a trailing slash gets the JSON
    // not-found, never a page file.
    if (path.starts_with(kApi)) {
      const std::string rest = path.substr(kApi.size());
      const std::size_t slash = rest.find('/');
      if (slash != std::string::npos && rest.substr(slash) == "/runs") {
        // By reference: a store that fails under it is still answered below.
        PostRuns(rest.substr(0, slash), std::move(request), reply);
        return;
      }
      reply(JsonAnswer(http::status::not_found, "no such route"));
      return;
    }
    if (path == "/teacher" || path.starts_with("/teacher/")) {
      if (path == "/teacher/teacher.css") {
        reply(StaticAnswer("text/css; charset=utf-8", css_));
        return;
      }
      if (path == "/teacher/teacher.js") {
        reply(StaticAnswer("text/javascript; charset=utf-8", TeacherScript()));
        return;
      }
      reply(Teacher(path, query, request, peer));
      return;
    }
    // /c/CODE/ and /c/CODE/FILE: the page under a class's link.
    if (path.starts_with("/c/")) {
      const std::string rest = path.substr(3);
      const std::size_t slash = rest.find('/');
      const std::string code = rest.substr(0, slash);
      if (slash == std::string::npos) {
        // /c/CODE without its slash: the page's relative URLs need it.
        reply(IsClassCode(code) && store_.FindClass(code)
                  ? RedirectAnswer("/c/" + code + "/")
                  : PlainAnswer(http::status::not_found, "Not found\n"));
        return;
      }
      // The class is looked up before the file, so a deleted or mistyped code gives no page, even
      // for a file that exists.
      if (!IsClassCode(code) || !store_.FindClass(code)) {
        reply(PlainAnswer(http::status::not_found, "No such class\n"));
        return;
      }
      reply(PageFile(rest.substr(slash + 1), request));
      return;
    }
    // "/" becomes the empty name, the same one "/c/CODE/" yields, so both ask for the same page.
    reply(PageFile(path.substr(1), request));
  } catch (const std::exception&) {
    // The store failed under a read or a teacher's change: try again later.
    reply(UnavailableAnswer());
  }
}

Response ServerRoutes::PageFile(const std::string& name, const Request& request) const {
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    return PlainAnswer(http::status::method_not_allowed, "Method not allowed\n");
  }
  // A name with a slash is never looked up. The type is written in full because inside the class
  // PageFile means this method.
  const letrdril::server::PageFile* file =
      name.find('/') == std::string::npos ? page_.Find(name) : nullptr;
  if (!file) return PlainAnswer(http::status::not_found, "Not found\n");
  Response response = StaticAnswer(file->content_type, file->body);
  response.set("Content-Security-Policy", page_.policy());
  // Fresh on every load: the service worker keeps the offline copy.
  response.set(http::field::cache_control, "no-cache");
  // A HEAD answer has no body but states the length a GET would send, so the length is set after
  // the body is cleared.
  if (request.method() == http::verb::head) {
    response.body().clear();
    response.content_length(file->body.size());
  }
  return response;
}

void ServerRoutes::PostRuns(const std::string& code, Request&& request, Reply& reply) {
  if (request.method() != http::verb::post) {
    Response answer = JsonAnswer(http::status::method_not_allowed, "only POST");
    answer.set(http::field::allow, "POST");
    reply(std::move(answer));
    return;
  }
  if (!IsClassCode(code) || !classes_.Exists(code)) {
    reply(JsonAnswer(http::status::not_found, "unknown class"));
    return;
  }
  // Parameters are dropped: "application/json; charset=utf-8" compares as "application/json".
  const std::string type(request[http::field::content_type]);
  const std::string media = type.substr(0, type.find(';'));
  if (!beast::iequals(TrimSpaces(media), "application/json")) {
    reply(JsonAnswer(http::status::unsupported_media_type, "the body must be application/json"));
    return;
  }
  std::variant<RunsPost, std::string> parsed = ParseRunsPost(request.body());
  if (const std::string* refusal = std::get_if<std::string>(&parsed)) {
    reply(JsonAnswer(http::status::bad_request, *refusal));
    return;
  }
  RunsPost& post = std::get<RunsPost>(parsed);
  int retry_after = 0;
  // The limit is per device, and the device is named in the body, so this can only follow the
  // parse. The default settings are a burst of 50 posts, then 5 a second.
  if (!device_posts_.Take(post.device, &retry_after)) {
    Response answer =
        JsonAnswer(http::status::too_many_requests, "too many posts; try again later");
    answer.set(http::field::retry_after, std::to_string(retry_after));
    reply(std::move(answer));
    return;
  }
  // Placed after the checks and the limit, so only the storage is left out; the counts answered
  // are zero.
  if (settings_.store_nothing) {
    reply(StoredAnswer(StoredCounts{}));
    return;
  }
  // Both the callback and the failed Submit below need the reply, so it is shared. It is moved no
  // earlier because until here an exception leaves it with Handle, which still has to answer.
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  const bool queued = writer_.Submit(
      RunsBatch{code, now_(), std::move(post)}, [shared_reply](std::optional<StoredCounts> counts) {
        // A refusal is told apart by its text: "unknown class" must stay the words that the
        // store's StoreBatch writes, or a class deleted since the check above would be answered as
        // a bad request.
        if (!counts) {
          (*shared_reply)(UnavailableAnswer());
        } else if (!counts->refusal.empty()) {
          (*shared_reply)(JsonAnswer(counts->refusal == "unknown class" ? http::status::not_found
                                                                        : http::status::bad_request,
                                     counts->refusal));
        } else {
          (*shared_reply)(StoredAnswer(*counts));
        }
      });
  if (!queued) (*shared_reply)(UnavailableAnswer());
}

}  // namespace letrdril::server
