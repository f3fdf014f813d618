// The simulated devices: Asio coroutines over Boost.Beast's HTTPS client.
// clang-format off
// First: Asio 1.18's awaitable.hpp uses std::exchange without including it.
#include <utility>
// clang-format on
#include "device_load.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdio>
#include <mutex>
#include <regex>
#include <thread>

namespace letrdril::bench {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Both the connection slots and the first posting slots are counted from this, and RunLoad puts
// the measured window behind it, so a change here moves the whole schedule.
constexpr auto kRamp = std::chrono::seconds(5);

// The state all devices of one RunLoad share. RunLoad fills it before any thread runs, and devices
// then read it without a lock; only `result` changes during the load, under `mutex`. It must
// outlive every coroutine, which RunLoad ensures by joining its threads before returning.
struct Load {
  explicit Load(asio::io_context& context) : io(context) {}
  asio::io_context& io;
  asio::ssl::context tls{asio::ssl::context::tls_client};
  std::vector<tcp::endpoint> servers;
  std::string target;  // the class's runs address
  std::chrono::microseconds interval;
  Clock::time_point start, measure_from, measure_to, end;
  std::mutex mutex;
  LoadResult result;
};

// Post number `post` of a device: letter post mod 26 of its run post / 26.
std::string Body(int device, int post) {
  // The uuid depends only on device and run number, so a run's 26 posts name the same run and
  // devices with different numbers never share one. Device 7's post 30 is letter 4 of run 1:
  // 00000007-0000-4000-8000-000000000001. Its 36 characters and the terminator fit the array.
  char uuid[40];
  std::snprintf(uuid, sizeof uuid, "%08x-0000-4000-8000-%012x", device, post / 26);
  const int letter = post % 26;
  return std::string("{\"device\": \"bench-device-") + std::to_string(100000000 + device) +
         "\", \"runs\": [{\"run\": \"" + uuid + "\", \"name\": \"child" +
         std::to_string(device % 30) +
         "\", \"started\": 1796083200, \"front_end\": \"page\", \"version\": \"1.0.0\", \"ended\": "
         "\"" +
         (letter == 25 ? "finished" : "unknown") +
         "\", \"letters\": [{\"letter\": " + std::to_string(letter) +
         ", \"wrong\": " + std::to_string(device % 3) +
         ", \"put_aside\": false, \"seconds\": 1.5}]}]}";
}

// Device number `first + index` of the load's `devices`: its slot in the
// ramp and in each interval is by `index`, its runs and server by the number.
asio::awaitable<void> Device(Load& load, int first, int index, int devices) {
  const int number = first + index;
  LoadResult mine;
  beast::error_code error;
  beast::ssl_stream<beast::tcp_stream> stream(co_await asio::this_coro::executor, load.tls);
  // Connections are opened over the first kRamp (a class's devices do not
  // all connect in one second), then posts are spread evenly over each
  // interval.
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_at(load.start + kRamp * index / devices);
  // Here and below, redirect_error puts a failure into `error` instead of throwing, so the
  // coroutine goes on to its own accounting.
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
  // One 30 s deadline covers the connect and the handshake together.
  beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
  co_await beast::get_lowest_layer(stream).async_connect(
      load.servers[static_cast<std::size_t>(number) % load.servers.size()],
      asio::redirect_error(asio::use_awaitable, error));
  if (!error) {
    co_await stream.async_handshake(asio::ssl::stream_base::client,
                                    asio::redirect_error(asio::use_awaitable, error));
  }
  if (error) {
    // A device that never connected counts as one failure, whatever number of posts it would have
    // sent; `mine` is still empty, so nothing else needs merging.
    std::lock_guard lock(load.mutex);
    ++load.result.failed;
    co_return;
  }
  // The device's slot in each interval; one missed while connecting is
  // skipped, not made up for in a burst.
  Clock::time_point next = load.start + kRamp + load.interval * index / devices;
  while (next < Clock::now()) next += load.interval;
  // Kept across posts because a read may take in bytes beyond one response, and those belong to
  // the next one on this connection.
  beast::flat_buffer buffer;
  // Slots advance by the interval, not from the last answer, and a device has one post in flight
  // at a time. With a 2 s interval and an answer that takes 3 s, the next timer has already
  // expired and the post goes out at once, 1 s behind its slot.
  for (int post = 0; next < load.end; ++post, next += load.interval) {
    timer.expires_at(next);
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
    http::request<http::string_body> request{http::verb::post, load.target, 11};
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    request.body() = Body(number, post);
    // Sets Content-Length from the body, so it has to follow the assignment of the body.
    request.prepare_payload();
    const Clock::time_point sent = Clock::now();
    // Renewed for each post: the deadline set before would otherwise keep running and end a
    // healthy connection 30 s after it was set.
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
    co_await http::async_write(stream, request, asio::redirect_error(asio::use_awaitable, error));
    http::response<http::string_body> response;
    if (!error)
      co_await http::async_read(stream, buffer, response,
                                asio::redirect_error(asio::use_awaitable, error));
    const Clock::time_point answered = Clock::now();
    // The moment of sending decides, so a post sent just before the window closes counts even if
    // its answer comes after it.
    const bool in_window = sent >= load.measure_from && sent < load.measure_to;
    // A transport error ends the device, since the connection is no longer usable; an answer other
    // than 200 leaves it open, and the next slot sends the next letter without repeating this one.
    if (error || response.result() != http::status::ok) {
      if (in_window) ++mine.failed;
      if (error) break;
      continue;
    }
    ++mine.letters_200;
    const std::string& body = response.body();
    // Takes the number after the body's last colon; atoi stops at the first character that is no
    // digit, so a body ending in ": 1}" adds 1.
    mine.stored_letters += std::atoi(body.c_str() + body.rfind(':') + 1);
    if (in_window) {
      ++mine.answered;
      mine.latencies_ms.push_back(
          std::chrono::duration<double, std::milli>(answered - sent).count());
    }
  }
  // Merged once, at the device's end, so the threads do not contend for the lock while latencies
  // are being measured.
  std::lock_guard lock(load.mutex);
  load.result.answered += mine.answered;
  load.result.failed += mine.failed;
  load.result.stored_letters += mine.stored_letters;
  load.result.letters_200 += mine.letters_200;
  load.result.latencies_ms.insert(load.result.latencies_ms.end(), mine.latencies_ms.begin(),
                                  mine.latencies_ms.end());
}

}  // namespace

// Cuts the line at its second space: "0.52 0.48 0.40 ..." gives "0.52 0.48". Text without a space,
// such as the "?" of a file that did not open, comes back whole, because npos + 1 wraps to 0 and
// the second search finds nothing either.
std::string LoadAverage() {
  FILE* file = std::fopen("/proc/loadavg", "r");
  char text[64] = "?";
  if (file) {
    if (!std::fgets(text, sizeof text, file)) text[0] = 0;
    std::fclose(file);
  }
  std::string load(text);
  return load.substr(0, load.find(' ', load.find(' ') + 1));
}

// For an even count the median is the upper of the two middle values: of four, the third smallest.
std::string Spread(std::vector<double> values) {
  if (values.empty()) return "-";
  std::sort(values.begin(), values.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.1f / %.1f / %.1f", values.front(), values[values.size() / 2],
                values.back());
  return text;
}

// Blocks until the server names its port, closes its output or about 30 s pass. `port` stays 0 in
// the last two cases, which is how a caller tells that the start failed.
BenchProcess::BenchProcess(std::vector<std::string> arguments, const std::string& cores) {
  if (!cores.empty()) arguments.insert(arguments.begin(), {"taskset", "-c", cores});
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  pid = fork();
  if (pid == 0) {
    // The duplicate does not carry O_CLOEXEC, so standard output survives the exec while both
    // original pipe ends close.
    dup2(out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit leaves the stdio buffers copied from the parent
    // unflushed, so their text is not printed twice.
    _exit(127);
  }
  // With the parent's write end open, read would never report end of file after a server that died
  // early.
  close(out[1]);
  std::string text;
  // The slash after the digits keeps a port split between two reads from being taken too soon:
  // text ending in ":84" does not match yet, ":8443/" does.
  static const std::regex kServing("serving https://[^ ]*:([0-9]+)/");
  std::smatch match;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!std::regex_search(text, match, kServing) && Clock::now() < deadline) {
    pollfd wait{out[0], POLLIN, 0};
    if (poll(&wait, 1, 500) <= 0) continue;
    char bytes[1024];
    const ssize_t got = read(out[0], bytes, sizeof bytes);
    if (got <= 0) break;
    text.append(bytes, static_cast<std::size_t>(got));
  }
  close(out[0]);
  if (!match.empty()) port = std::stoi(match[1]);
}

// Waits for the server to exit, so once the object is gone the process is too, and no zombie is
// left.
BenchProcess::~BenchProcess() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
}

double LoadResult::Percentile(double p) const {
  if (latencies_ms.empty()) return 0;
  std::vector<double> sorted = latencies_ms;
  std::sort(sorted.begin(), sorted.end());
  // `p` is a fraction from 0 to 1. With 50 latencies, 0.99 gives 49.5, cut to index 49, the
  // largest; the cap keeps p = 1 inside the vector.
  return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * sorted.size()))];
}

LoadResult RunLoad(const LoadPlan& plan) {
  asio::io_context io;
  Load load(io);
  load.tls.load_verify_file(plan.certificate);
  load.tls.set_verify_mode(asio::ssl::verify_peer);
  for (int port : plan.ports) {
    load.servers.emplace_back(asio::ip::make_address("127.0.0.1"),
                              static_cast<unsigned short>(port));
  }
  load.target = "/api/classes/" + plan.class_code + "/runs";
  load.interval = plan.interval;
  load.start = Clock::now() + std::chrono::milliseconds(100);
  // The ramp to connect, two intervals to settle, then the measured window.
  load.measure_from = load.start + kRamp + 2 * plan.interval;
  // With a 2 s interval and 8 s measured, the window runs from 9 s to 17 s after `start`.
  load.measure_to = load.measure_from + std::chrono::seconds(plan.seconds);
  load.end = load.measure_to;
  // All devices are spawned before a thread calls io.run(), which returns at once when it finds no
  // work.
  for (int i = 0; i < plan.devices; ++i) {
    // Each device on a strand of its own: the load's threads run them all,
    // and a Beast stream is not safe across threads (without a strand its
    // deadline timer may run on one thread while its read completes on
    // another, and a device that never resumes keeps io.run() from ending).
    asio::co_spawn(asio::make_strand(io), Device(load, plan.first_device, i, plan.devices),
                   asio::detached);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < plan.threads; ++t) {
    threads.emplace_back([&io, &plan] {
      if (!plan.cores.empty()) {  // the load on cores of its own, beside the servers'
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int core : plan.cores) CPU_SET(core, &set);
        sched_setaffinity(0, sizeof set, &set);
      }
      io.run();
    });
  }
  // io.run() returns when the last device has finished, so after the joins `result` can be read
  // without the lock.
  for (std::thread& thread : threads) thread.join();
  load.result.seconds = plan.seconds;
  return std::move(load.result);
}

}  // namespace letrdril::bench

namespace letrdril::bench {
namespace {

// A result through a pipe: the counts, then the latencies.
void WriteAll(int fd, const void* data, std::size_t size) {
  // A pipe may take fewer bytes than offered, hence the loop. On an error it gives up silently,
  // and the reader notices through ReadAll's false.
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put <= 0) return;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
}

bool ReadAll(int fd, void* data, std::size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = read(fd, bytes, size);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

LoadResult RunLoadForked(const LoadPlan& plan, int processes) {
  std::vector<std::pair<pid_t, int>> children;
  for (int p = 0; p < processes; ++p) {
    LoadPlan part = plan;
    // Shares are differences of rounded-down bounds, so they leave no gap and no overlap: 10
    // devices over 3 processes have bounds 0, 3, 6, 10 and shares of 3, 3 and 4.
    part.first_device = plan.first_device + plan.devices * p / processes;
    part.devices = plan.devices * (p + 1) / processes - plan.devices * p / processes;
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) break;
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipe_fds[0]);
      const LoadResult result = RunLoad(part);
      // The order is a contract with the parent's reading of counts[0] to counts[4]; the last
      // entry tells it how many latencies follow.
      const long counts[] = {result.answered, result.failed, result.stored_letters,
                             result.letters_200, static_cast<long>(result.latencies_ms.size())};
      WriteAll(pipe_fds[1], counts, sizeof counts);
      WriteAll(pipe_fds[1], result.latencies_ms.data(),
               result.latencies_ms.size() * sizeof(double));
      _exit(0);
    }
    // Closed before the next fork, or later children would inherit this write end and hide the end
    // of file if this child died.
    close(pipe_fds[1]);
    children.emplace_back(pid, pipe_fds[0]);
  }
  LoadResult total;
  // The processes measure side by side, so the window's length is taken once, not summed.
  total.seconds = plan.seconds;
  // Each pipe is drained before its child is waited for: a child with more latencies than the pipe
  // holds cannot exit until they are read.
  for (const auto& [pid, fd] : children) {
    long counts[5] = {};
    if (ReadAll(fd, counts, sizeof counts)) {
      total.answered += counts[0];
      total.failed += counts[1];
      total.stored_letters += counts[2];
      total.letters_200 += counts[3];
      std::vector<double> latencies(static_cast<std::size_t>(counts[4]));
      if (ReadAll(fd, latencies.data(), latencies.size() * sizeof(double))) {
        total.latencies_ms.insert(total.latencies_ms.end(), latencies.begin(), latencies.end());
      }
    } else {
      ++total.failed;  // a load process that gave no result
    }
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return total;
}

}  // namespace letrdril::bench
