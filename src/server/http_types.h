// The HTTP messages the server's routes take and give (Boost.Beast's), and
// the way a route answers: at once or later (after a commit), through Reply.
#pragma once

#include <boost/beast/http.hpp>
#include <functional>
#include <string>

namespace letrdril::server {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Where a request came from, as the server saw it.
struct Peer {
  std::string address;  // the client's IP address, as text
};

// Called exactly once per request, from any thread.
using Reply = std::function<void(Response)>;
using Handler = std::function<void(Request&&, const Peer&, Reply)>;

}  // namespace letrdril::server
