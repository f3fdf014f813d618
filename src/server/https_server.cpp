// The server's connections: one coroutine per connection on Asio's threads.
#include "server/https_server.h"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>

namespace letrdril::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// Accepts connections and serves each in a coroutine of its own. Accept checks the connection cap
// and starts ServeTls or ServePlain, and both run the ServeRequests loop, which passes each
// request to the handler through AsyncHandle and writes the answer. The coroutines share this
// state through a shared_ptr, so it can outlive the HttpsServer object, whose destructor closes
// just the acceptors. The io_context and the TLS context are held by reference and must live
// longer than the state.
struct HttpsServer::State {
  State(asio::io_context& io_context, asio::ssl::context& tls_context, Handler route,
        HttpsLimits request_limits)
      : io(io_context),
        tls(tls_context),
        handler(std::move(route)),
        limits(request_limits),
        acceptor(io_context) {}
  asio::io_context& io;
  asio::ssl::context& tls;
  Handler handler;
  HttpsLimits limits;
  tcp::acceptor acceptor;
  // Null until ListenForRedirects is called.
  std::unique_ptr<tcp::acceptor> redirect_acceptor;
  // Counts the connections of both ports; atomic because their coroutines may run on different
  // threads.
  std::atomic<int> connections{0};
};

namespace {

// Counts a connection while it lives.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(std::atomic<int>& count) : count_(count) { ++count_; }
  ~ConnectionSlot() { --count_; }
  // A copy would count down a second time without having counted up.
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  std::atomic<int>& count_;
};

// The route's answer, awaited: the route may answer from another thread
// (the store writer's), and the answer is carried back to the connection's
// own executor.
template <class Token>
auto AsyncHandle(const Handler& handler, Request request, Peer peer, Token&& token) {
  return asio::async_initiate<Token, void(Response)>(
      [&handler](auto completion, Request request, Peer peer) {
        // The completion handler can be move-only, while std::function needs a copyable callable;
        // the shared_ptr makes the reply copyable.
        auto shared = std::make_shared<decltype(completion)>(std::move(completion));
        auto executor = asio::get_associated_executor(*shared);
        handler(std::move(request), peer, [shared, executor](Response response) {
          // Posted even when the route answers at once, so the coroutine resumes on its own
          // executor and not inside the route's call.
          asio::post(executor, [shared, response = std::move(response)]() mutable {
            (*shared)(std::move(response));
          });
        });
      },
      token, std::move(request), std::move(peer));
}

// The message goes into the JSON unescaped, so it must hold no quotes, backslashes or control
// characters.
Response ErrorAnswer(http::status status, std::string_view message) {
  Response response{status, 11};
  response.set(http::field::content_type, "application/json");
  response.set(http::field::cache_control, "no-store");
  response.set(http::field::connection, "close");
  response.body() = "{\"error\": \"" + std::string(message) + "\"}";
  response.keep_alive(false);
  // Sets Content-Length from the body, so it has to follow the body's assignment.
  response.prepare_payload();
  return response;
}

// Reads requests and writes answers until the client is done, a deadline
// passes or a request cannot be read. `Stream` is the TLS stream or, for
// redirects, the plain one.
template <class Stream>
asio::awaitable<void> ServeRequests(Stream& stream, beast::tcp_stream& timed,
                                    const HttpsLimits& limits, const Handler& handler, Peer peer) {
  // Lives across requests: a read may already take in the start of the next one, and those bytes
  // must not be lost.
  beast::flat_buffer buffer;
  for (;;) {
    // One deadline covers the wait for the next request and the reading of its header and body.
    timed.expires_after(limits.request_timeout);
    // A parser takes a single message, so each round needs a new one.
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.header_limit));
    parser.body_limit(limits.body_limit);
    beast::error_code error;
    co_await http::async_read(stream, buffer, parser,
                              asio::redirect_error(asio::use_awaitable, error));
    // The client has closed, the deadline has passed or the operation was cancelled: there is
    // nobody to answer.
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == asio::error::operation_aborted) {
      co_return;
    }
    // After a failed read it is unclear where the next request would begin, so the connection ends
    // once the answer is written.
    if (error) {
      // A body or header over the limits gets its answer; anything else
      // that is not HTTP is dropped.
      Response answer = error == http::error::body_limit
                            ? ErrorAnswer(http::status::payload_too_large, "the body is too large")
                        : error == http::error::header_limit
                            ? ErrorAnswer(http::status::request_header_fields_too_large,
                                          "the header is too large")
                            : ErrorAnswer(http::status::bad_request, "not an HTTP request");
      timed.expires_after(limits.request_timeout);
      co_await http::async_write(stream, answer, asio::redirect_error(asio::use_awaitable, error));
      co_return;
    }
    Request request = parser.release();
    // Read now, because the request is moved away below.
    const bool keep_alive = request.keep_alive();
    // No deadline while the route works: its answer waits for the commit.
    timed.expires_never();
    Response response =
        co_await AsyncHandle(handler, std::move(request), peer, asio::use_awaitable);
    // Both sides must agree: the route can close the connection, but cannot keep it open against
    // the client's wish.
    response.keep_alive(keep_alive && response.keep_alive());
    // The write needs a deadline again, or a client that stops reading would hold the connection
    // open.
    timed.expires_after(limits.request_timeout);
    co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, error));
    if (error || !response.keep_alive()) co_return;
  }
}

asio::awaitable<void> ServeTls(std::shared_ptr<HttpsServer::State> state, tcp::socket socket) {
  // Taken before the handshake, so connections still shaking hands count towards the cap.
  ConnectionSlot slot(state->connections);
  try {
    Peer peer;
    beast::error_code error;
    // Asked before the socket moves into the stream; if it fails, the address stays empty.
    const tcp::endpoint remote = socket.remote_endpoint(error);
    if (!error) peer.address = remote.address().to_string();
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), state->tls);
    // The timer belongs to the TCP stream beneath the TLS layer.
    stream.next_layer().expires_after(state->limits.handshake_timeout);
    co_await stream.async_handshake(asio::ssl::stream_base::server,
                                    asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return;
    co_await ServeRequests(stream, stream.next_layer(), state->limits, state->handler, peer);
    // The TLS shutdown waits for the client's reply, so it gets a deadline of its own.
    stream.next_layer().expires_after(state->limits.handshake_timeout);
    co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, error));
  } catch (const std::exception&) {
    // The connection goes; the server goes on.
  }
}

// Every request on the plain port is sent to the HTTPS port.
Handler RedirectHandler(std::uint16_t https_port) {
  return [https_port](Request&& request, const Peer&, Reply reply) {
    std::string host(request[http::field::host]);
    // The host without its port; anything but a host name or address is
    // refused rather than put into a header.
    if (host.starts_with('[')) {
      // "[::1]:8080" becomes "[::1]". Without a closing bracket npos + 1 wraps to 0, and the empty
      // host is refused below.
      host = host.substr(0, host.find(']') + 1);
    } else {
      // "drill.lan:8080" becomes "drill.lan"; without a colon the whole text stays.
      host = host.substr(0, host.find(':'));
    }
    const bool host_ok = !host.empty() && host.find_first_not_of(
                                              "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789.-[]:") == std::string::npos;
    std::string target(request.target());
    // Forms such as "*" or a full URL cannot follow host and port, and a line break would start a
    // new header; both become "/".
    if (!target.starts_with('/') || target.find_first_of("\r\n") != std::string::npos) target = "/";
    if (!host_ok) {
      reply(ErrorAnswer(http::status::bad_request, "no host to redirect to"));
      return;
    }
    Response response{http::status::moved_permanently, 11};
    response.set(http::field::location,
                 "https://" + host + ":" + std::to_string(https_port) + target);
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = "This server speaks HTTPS only.\n";
    response.prepare_payload();
    reply(std::move(response));
  };
}

// The coroutine holds its own share of the handler, since ServeRequests works with a reference to
// it.
asio::awaitable<void> ServePlain(std::shared_ptr<HttpsServer::State> state, tcp::socket socket,
                                 std::shared_ptr<Handler> handler) {
  ConnectionSlot slot(state->connections);
  try {
    beast::tcp_stream stream(std::move(socket));
    co_await ServeRequests(stream, stream, state->limits, *handler, Peer{});
    beast::error_code ignored;
    // Closes the sending side, so the client sees the end of the stream after the last answer.
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  } catch (const std::exception&) {
  }
}

// Accepts until the acceptor closes; past the connection cap a new
// connection is closed at once, and the ones already open go on.
template <class Serve>
asio::awaitable<void> Accept(std::shared_ptr<HttpsServer::State> state, tcp::acceptor& acceptor,
                             Serve serve) {
  for (;;) {
    beast::error_code error;
    // Each socket gets a strand, so the handlers of one connection do not run at the same time on
    // two threads.
    tcp::socket socket = co_await acceptor.async_accept(
        asio::make_strand(state->io), asio::redirect_error(asio::use_awaitable, error));
    if (error == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (error) continue;  // out of descriptors, say: the next accept may work
    if (state->connections.load() >= state->limits.max_connections) {
      socket.close(error);
      continue;
    }
    // Small answers go out without waiting to be gathered into larger packets; a failure here is
    // ignored.
    socket.set_option(tcp::no_delay(true), error);
    // Copied beforehand, because the socket is moved in the same call that needs its executor.
    const auto executor = socket.get_executor();
    asio::co_spawn(executor, serve(std::move(socket)), asio::detached);
  }
}

// These calls throw on failure, so a port already in use ends the constructor or
// ListenForRedirects with an exception. The address option must be set before bind to have an
// effect.
void Listen(tcp::acceptor& acceptor, const tcp::endpoint& at) {
  acceptor.open(at.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(at);
  acceptor.listen(asio::socket_base::max_listen_connections);
}

}  // namespace

HttpsServer::HttpsServer(asio::io_context& io, asio::ssl::context& tls, const tcp::endpoint& at,
                         Handler handler, HttpsLimits limits)
    : state_(std::make_shared<State>(io, tls, std::move(handler), limits)) {
  Listen(state_->acceptor, at);
  // The lambda captures the shared state and not this, so the accept loop does not depend on the
  // object's lifetime.
  auto state = state_;
  asio::co_spawn(io,
                 Accept(state, state->acceptor,
                        [state](tcp::socket socket) { return ServeTls(state, std::move(socket)); }),
                 asio::detached);
}

HttpsServer::~HttpsServer() {
  beast::error_code ignored;
  // A pending accept then completes with operation_aborted, which ends its loop.
  state_->acceptor.close(ignored);
  if (state_->redirect_acceptor) state_->redirect_acceptor->close(ignored);
}

std::uint16_t HttpsServer::port() const {
  // Asks the socket, so a server bound to port 0 reports the port the system chose.
  return state_->acceptor.local_endpoint().port();
}

std::uint16_t HttpsServer::ListenForRedirects(const tcp::endpoint& at) {
  // Accept keeps a reference to this acceptor, so it must not be replaced while that loop runs.
  state_->redirect_acceptor = std::make_unique<tcp::acceptor>(state_->io);
  Listen(*state_->redirect_acceptor, at);
  auto state = state_;
  // port() already gives the real HTTPS port, since the constructor has bound it.
  auto handler = std::make_shared<Handler>(RedirectHandler(port()));
  asio::co_spawn(state->io,
                 Accept(state, *state->redirect_acceptor,
                        [state, handler](tcp::socket socket) {
                          return ServePlain(state, std::move(socket), handler);
                        }),
                 asio::detached);
  return state_->redirect_acceptor->local_endpoint().port();
}

}  // namespace letrdril::server
