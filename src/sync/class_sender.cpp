// The sender thread's rounds: read what is due from the record, post it,
// mark what the class answered for.
#include "sync/class_sender.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "store/progress_db.h"
#include "store/progress_outbox.h"
#include "sync/class_post.h"
#include "sync/curl_library.h"
#include "sync/runs_body.h"

namespace letrdril {

struct ClassSender::Shared {
  std::string record, ca_file;
  ClassLink link;
  ClassSenderTiming timing;

  std::mutex mutex;
  std::condition_variable changed;
  bool woken = false;    // the writer kept something since the last round
  bool closing = false;  // Finish: one last try, then stop
  bool done = false;     // the thread has stopped
  std::atomic<bool> abort{false};
  std::string failure;  // why nothing can be sent; "" while it can

  // Thread side.
  std::unique_ptr<ProgressDb> db;
  std::string device;
  bool one_at_a_time = false;  // after a refused post of several runs
  std::optional<std::chrono::seconds> retry_after;

  enum class Round { kIdle, kMore, kRetry, kBroken };

  Round Send() {
    if (!db) {
      if (::access(record.c_str(), F_OK) != 0) return Round::kIdle;  // no run kept yet
      db = ProgressDb::Open(record, ProgressDb::Mode::kWrite);
      device = OutboxDeviceId(*db);
    }
    const std::vector<OutboxRun> due = DueRuns(*db, link.link, one_at_a_time ? 1 : kRunsPerPost);
    if (due.empty()) return Round::kIdle;
    // libcurl is loaded only once there is something to send.
    std::string why;
    if (!OpenCurl(&why)) {
      failure = why;
      return Round::kBroken;
    }
    const PostAnswer answer = PostRuns(link.runs_url, ca_file, RunsBody(device, due), abort);
    switch (OutcomeOf(answer)) {
      case PostOutcome::kSent:
        AcknowledgeRuns(*db, due);
        return Round::kMore;
      case PostOutcome::kRefused:
        // One bad run must not keep the others out: they go one by one.
        if (due.size() > 1) {
          one_at_a_time = true;
        } else {
          RefuseRuns(*db, due);
        }
        return Round::kMore;
      case PostOutcome::kRetry:
        retry_after = answer.retry_after;
        return Round::kRetry;
    }
    return Round::kRetry;
  }

  Round SafeSend() {
    try {
      return Send();
    } catch (const StoreError&) {
      db.reset();  // the writer says why the record is not kept; try again later
      return Round::kRetry;
    } catch (const std::bad_alloc&) {
      return Round::kRetry;
    }
  }

  void Stop(std::unique_lock<std::mutex>&) {
    done = true;
    db.reset();
    changed.notify_all();
  }

  void Loop() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, timing.first_wait, [&] { return woken || closing; });
    std::chrono::milliseconds backoff{0};
    for (;;) {
      woken = false;
      lock.unlock();
      const Round round = SafeSend();
      lock.lock();
      if (round == Round::kBroken || abort) return Stop(lock);
      if (round == Round::kMore) {
        backoff = std::chrono::milliseconds(0);
        continue;
      }
      if (round == Round::kIdle) {
        backoff = std::chrono::milliseconds(0);
        if (closing) return Stop(lock);
        changed.wait(lock, [&] { return woken || closing; });
        continue;
      }
      if (closing) return Stop(lock);  // the end's one try
      backoff = std::clamp(backoff * 2, timing.least_backoff, timing.most_backoff);
      if (retry_after)
        backoff = std::clamp<std::chrono::milliseconds>(*retry_after, backoff, timing.most_backoff);
      // What the writer keeps meanwhile waits for the next try.
      changed.wait_for(lock, backoff, [&] { return closing; });
    }
  }
};

ClassSender::ClassSender(std::string record, ClassLink link, std::string ca_file,
                         ClassSenderTiming timing)
    : shared_(std::make_shared<Shared>()) {
  shared_->record = std::move(record);
  shared_->link = std::move(link);
  shared_->ca_file = std::move(ca_file);
  shared_->timing = timing;
  thread_ = std::thread([shared = shared_] { shared->Loop(); });
}

ClassSender::~ClassSender() {
  if (thread_.joinable()) Finish(std::chrono::milliseconds(0));
}

void ClassSender::Wake() {
  Waker()();
}

std::function<void()> ClassSender::Waker() {
  return [shared = shared_] {
    {
      std::lock_guard lock(shared->mutex);
      shared->woken = true;
    }
    shared->changed.notify_all();
  };
}

std::string ClassSender::Finish(std::chrono::milliseconds limit) {
  if (!thread_.joinable()) return "";
  std::unique_lock lock(shared_->mutex);
  shared_->closing = true;
  shared_->changed.notify_all();
  if (!shared_->changed.wait_for(lock, limit, [&] { return shared_->done; })) {
    // A post still under way is given up; what it held stays due.
    shared_->abort = true;
    shared_->changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return shared_->done; });
  }
  const bool stopped = shared_->done;
  const std::string failure = shared_->failure;
  lock.unlock();
  // A thread stuck past that keeps the shared state alive by itself.
  if (stopped) {
    thread_.join();
  } else {
    thread_.detach();
  }
  if (failure.empty()) return "";
  return "letrdril: the runs were not sent to the class: " + failure +
         " (they are kept here, to be sent later)\n";
}

}  // namespace letrdril
