// The sender thread's rounds: read what is due from the record, post it,
// mark what the class answered for.
#include "sync/class_sender.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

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
  std::string failure;         // why nothing can be sent; "" while it can
  bool closing_round = false;  // the round under way is the end's one try

  // Thread side.
  std::unique_ptr<ProgressDb> db;
  std::string device;
  using Clock = std::chrono::steady_clock;
  // Each class a run was made in is sent to, with its own pace: a class that
  // cannot be reached waits its turn without holding the others back.
  struct Pace {
    bool one_at_a_time = false;  // after a refused post of several runs
    std::chrono::milliseconds backoff{0};
    Clock::time_point next_try{};
    bool tried_at_end = false;  // its one try at the end failed: no more
  };
  std::map<std::string, Pace> paces;
  Clock::time_point next_try{};  // of the class whose turn comes first

  enum class Round { kIdle, kMore, kRetry, kBroken };

  // The runs of the current class first, then those made in others (the
  // device was moved to another class meanwhile), each to its own class.
  std::vector<std::string> Classes() {
    std::vector<std::string> classes = DueClasses(*db);
    const auto current = std::find(classes.begin(), classes.end(), link.link);
    if (current != classes.end()) std::rotate(classes.begin(), current, current + 1);
    return classes;
  }

  Round Send() {
    if (!db) {
      if (::access(record.c_str(), F_OK) != 0) return Round::kIdle;  // no run kept yet
      db = ProgressDb::Open(record, ProgressDb::Mode::kWrite);
      device = OutboxDeviceId(*db);
    }
    const Clock::time_point now = Clock::now();
    Round round = Round::kIdle;
    next_try = Clock::time_point::max();
    for (const std::string& class_link : Classes()) {
      const std::optional<ClassLink> target = ParseClassLink(class_link);
      if (!target) continue;  // not a link this program can post to
      Pace& pace = paces[class_link];
      // At the end every class gets its one try, whatever its wait.
      if (closing_round ? pace.tried_at_end : pace.next_try > now) {
        next_try = std::min(next_try, pace.next_try);
        if (round == Round::kIdle) round = Round::kRetry;
        continue;
      }
      const Round sent = SendTo(*target, pace);
      if (sent == Round::kBroken) return sent;
      if (sent == Round::kMore) {
        round = Round::kMore;
      } else if (sent == Round::kRetry) {
        pace.tried_at_end = closing_round;
        next_try = std::min(next_try, pace.next_try);
        if (round == Round::kIdle) round = Round::kRetry;
      }
    }
    return round;
  }

  // One post to one class.
  Round SendTo(const ClassLink& target, Pace& pace) {
    const std::vector<OutboxRun> due =
        DueRuns(*db, target.link, pace.one_at_a_time ? 1 : kRunsPerPost);
    if (due.empty()) return Round::kIdle;
    // libcurl is loaded only once there is something to send.
    std::string why;
    if (!OpenCurl(&why)) {
      failure = why;
      return Round::kBroken;
    }
    const PostAnswer answer = PostRuns(target.runs_url, ca_file, RunsBody(device, due), abort);
    switch (OutcomeOf(answer)) {
      case PostOutcome::kSent:
        AcknowledgeRuns(*db, due);
        pace.backoff = std::chrono::milliseconds(0);
        return Round::kMore;
      case PostOutcome::kRefused:
        // One bad run must not keep the others out: they go one by one.
        if (due.size() > 1) {
          pace.one_at_a_time = true;
        } else {
          RefuseRuns(*db, due);
        }
        return Round::kMore;
      case PostOutcome::kRetry:
        break;
    }
    pace.backoff = std::clamp(pace.backoff * 2, timing.least_backoff, timing.most_backoff);
    if (answer.retry_after) {
      pace.backoff = std::clamp<std::chrono::milliseconds>(*answer.retry_after, pace.backoff,
                                                           timing.most_backoff);
    }
    pace.next_try = Clock::now() + pace.backoff;
    return Round::kRetry;
  }

  Round SafeSend() {
    try {
      return Send();
    } catch (const StoreError&) {
      db.reset();  // the writer says why the record is not kept; try again later
      next_try = Clock::now() + timing.least_backoff;
      return Round::kRetry;
    } catch (const std::bad_alloc&) {
      next_try = Clock::now() + timing.least_backoff;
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
    for (;;) {
      woken = false;
      closing_round = closing;
      lock.unlock();
      const Round round = SafeSend();
      lock.lock();
      if (round == Round::kBroken || abort) return Stop(lock);
      if (round == Round::kMore) continue;
      if (closing_round) return Stop(lock);  // the end's one try
      if (round == Round::kIdle) {
        changed.wait(lock, [&] { return woken || closing; });
        continue;
      }
      // A class waits out its backoff; what the writer keeps meanwhile for
      // a class not waiting goes at once.
      changed.wait_until(lock, next_try, [&] { return woken || closing; });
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
