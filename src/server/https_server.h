// The network side of the server: HTTPS through Boost.Beast over Asio and
// OpenSSL on a few threads, for many kept-alive connections at once. It
// reads each request with a size limit and a deadline, hands it to the
// routes and writes their answer; it keeps a cap on open connections. A
// plain-http listener, when asked for, only redirects to the HTTPS address.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "server/http_types.h"

namespace letrdril::server {

struct HttpsLimits {
  std::chrono::milliseconds handshake_timeout{10000};
  // From waiting for a request (idle keep-alive included) to its last byte.
  std::chrono::milliseconds request_timeout{15000};
  std::size_t header_limit = 16 * 1024;
  std::size_t body_limit = 256 * 1024;
  int max_connections = 20000;
};

class HttpsServer {
 public:
  // Listens at once (port 0: a free port, see port()).
  HttpsServer(boost::asio::io_context& io, boost::asio::ssl::context& tls,
              const boost::asio::ip::tcp::endpoint& at, Handler handler, HttpsLimits limits);
  ~HttpsServer();
  std::uint16_t port() const;

  // A plain-http listener that answers every request with a redirect to the
  // same path on the HTTPS port; returns its port.
  std::uint16_t ListenForRedirects(const boost::asio::ip::tcp::endpoint& at);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace letrdril::server
