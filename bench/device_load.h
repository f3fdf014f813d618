// Simulated devices for the server benchmarks: server processes started
// pinned to cores of their own and read until they serve, and a load of
// devices, each on a kept-alive HTTPS connection posting one new letter of
// its run every interval to the server it is given (device i to server
// i mod n), with the answers' times, their count, and the letters the
// answers say were stored.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace letrdril::bench {

// The machine's load average over 1 and 5 minutes, printed beside the
// figures (they mean little on a machine that other work keeps busy).
std::string LoadAverage();

// "min / median / max" of the values, to one decimal.
std::string Spread(std::vector<double> values);

// A server process under `taskset -c cores` (none when `cores` is empty),
// its standard output read until it names its port; SIGTERM at the end.
struct BenchProcess {
  pid_t pid = -1;
  int port = 0;
  BenchProcess(std::vector<std::string> arguments, const std::string& cores);
  ~BenchProcess();
  BenchProcess(const BenchProcess&) = delete;
  BenchProcess& operator=(const BenchProcess&) = delete;
};

struct LoadResult {
  std::vector<double> latencies_ms;  // answers to posts sent inside the measured window
  long answered = 0;                 // 200s in the window
  long failed = 0;                   // anything else, or a dropped connection
  long stored_letters = 0;           // summed from every 200's body
  long letters_200 = 0;              // every 200, window or not
  double seconds = 0;
  double Percentile(double p) const;
};

struct LoadPlan {
  std::vector<int> ports;   // the servers on 127.0.0.1
  std::string certificate;  // the servers' certificate, checked
  std::string class_code;
  int devices = 0;
  std::chrono::microseconds interval{2000000};
  int seconds = 8;         // the measured window
  std::vector<int> cores;  // the cores the load's threads run on (none: any)
  int threads = 4;
  int first_device = 0;  // the devices are numbered from here (their runs' names)
};

// Connections are opened over the first 5 s, then two intervals settle,
// then the window is measured; posts stop at its end.
LoadResult RunLoad(const LoadPlan& plan);

// The same load split over `processes` forked processes (one process can
// hold only so many connections), their results summed. Call it with no
// other thread running.
LoadResult RunLoadForked(const LoadPlan& plan, int processes);

}  // namespace letrdril::bench
