// Every route of the server: the page's files (at / and under each class's
// link), the devices' API (docs/class-api.md) and the teacher's page. Takes
// a request, answers through Reply: at once, or after the store writer has
// committed a device's runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "server/http_types.h"
#include "server/known_classes.h"
#include "server/page_files.h"
#include "server/rate_limiter.h"
#include "server/server_store.h"
#include "server/store_writer.h"
#include "server/teacher_auth.h"

namespace letrdril::server {

struct RouteSettings {
  // The host (and port) the class links name; empty: the Host the teacher's
  // browser used.
  std::string public_host;
  // Posts a device may make: a burst, then this many a second.
  double device_posts_per_second = 5;
  double device_post_burst = 50;
  // Posts that skip the store (the benchmark's floor for the storage).
  bool store_nothing = false;
};

class ServerRoutes {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since 1970 UTC
  ServerRoutes(ServerStore& store, StoreWriter& writer, const PageFiles& page, TeacherAuth& auth,
               RouteSettings settings, Clock now);

  void Handle(Request&& request, const Peer& peer, Reply reply);

 private:
  void PostRuns(const std::string& code, Request&& request, Reply& reply);
  Response PageFile(const std::string& name, const Request& request) const;
  Response Teacher(const std::string& path, const std::string& query, Request& request,
                   const Peer& peer);
  Response ClassRoute(const SessionInfo& session, const ClassInfo& info, const std::string& rest,
                      const std::string& query, Request& request);
  std::string ClassLink(const Request& request, const std::string& code) const;

  ServerStore& store_;
  KnownClasses classes_;  // the classes the devices post to
  StoreWriter& writer_;
  const PageFiles& page_;
  TeacherAuth& auth_;
  RouteSettings settings_;
  Clock now_;
  RateLimiter device_posts_;
  const std::string css_;
};

}  // namespace letrdril::server
