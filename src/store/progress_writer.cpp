// The writer thread of the progress record.
//
// A write that meets another program's lock (past SQLite's busy timeout) is
// not dropped: the job stays first in the queue, and is tried again after a
// pause that grows to kLongestRetryPause, for as long as the run lasts, so a
// lock that ends before the run loses nothing. Any other failure ends the
// record's keeping for the run.
#include "store/progress_writer.h"

#include <algorithm>
#include <ctime>

#include "store/progress_db.h"
#include "store/progress_location.h"

namespace letrdril {
namespace {

constexpr std::chrono::milliseconds kFirstRetryPause{50};
constexpr std::chrono::milliseconds kLongestRetryPause{1000};

}  // namespace

// Queues the drill's reports as jobs that one thread takes in order and writes to the database.
// The first start report launches that thread; letters and ends reported before it are dropped.
// The mutex guards the queue, the flags, the failure and the write times, while the thread alone
// uses db and run. Finish waits for the queue to drain and turns a failure into a line; the
// destructor tells the thread to leave.
struct ProgressWriter::Job {
  enum Kind { kStart, kLetter, kEnd } kind = kStart;
  Text name;
  std::int64_t started_utc = 0;
  LetterRecord letter;
  RunEnd end = RunEnd::kUnknown;
  std::vector<LetterRecord> unanswered;
};

struct ProgressWriter::Shared {
  std::string path, front_end, version;
  std::string class_link;  // "" when in no class
  std::function<void()> written;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;
  bool busy = false;  // a job taken and not yet done
  bool closing = false;
  std::string failure;  // why the record is not kept; "" while it is
  std::string locked;   // why the first job waits for another program's lock; "" when it does not
  bool own_folder = false;  // the path's folder is the program's own (kept 0700)
  std::vector<std::int64_t> write_times;

  // Thread side.
  std::unique_ptr<ProgressDb> db;
  std::int64_t run = 0;

  void Write(const Job& job) {
    switch (job.kind) {
      case Job::kStart:
        if (!db) {  // tried again after a lock: the file may be open already
          MakeProgressFolders(path, own_folder);
          db = ProgressDb::Open(path, ProgressDb::Mode::kWrite);
        }
        run = db->BeginRun(job.name, job.started_utc, front_end, version, class_link);
        break;
      case Job::kLetter:
        db->AddLetter(run, job.letter);
        break;
      case Job::kEnd:
        db->EndRun(run, job.end, job.unanswered);
        break;
    }
  }

  void Loop() {
    std::unique_lock lock(mutex);
    auto pause = kFirstRetryPause;
    for (;;) {
      changed.wait(lock, [&] { return !jobs.empty() || closing; });
      if (jobs.empty()) {
        db.reset();
        return;
      }
      if (!failure.empty()) {  // nothing more once one write failed
        jobs.clear();
        changed.notify_all();
        continue;
      }
      // Taken off the queue only once written. A reference stays good while
      // the drill adds jobs at the back.
      const Job& job = jobs.front();
      busy = true;
      lock.unlock();
      std::string why;
      bool lock_held = false;
      const auto start = std::chrono::steady_clock::now();
      try {
        Write(job);
      } catch (const StoreError& error) {
        why = error.what();
        if (why.empty()) why = "unknown error";
        lock_held = error.locked;
      } catch (const std::bad_alloc&) {
        why = "out of memory";
      }
      const auto took = std::chrono::steady_clock::now() - start;
      if (why.empty() && written) written();
      lock.lock();
      busy = false;
      if (why.empty()) {
        if (job.kind == Job::kLetter)
          write_times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
        jobs.pop_front();
        locked.clear();
        pause = kFirstRetryPause;
      } else if (lock_held && !closing) {
        locked = why;
        changed.notify_all();
        changed.wait_for(lock, pause, [&] { return closing; });
        pause = std::min(pause * 2, kLongestRetryPause);
        if (closing) {  // past Finish's limit: the program is ending
          db.reset();
          return;
        }
        continue;
      } else {
        failure = why;
        jobs.clear();
        db.reset();
      }
      changed.notify_all();
    }
  }
};

ProgressWriter::ProgressWriter(std::string path, std::string front_end, std::string version)
    : shared_(std::make_shared<Shared>()) {
  shared_->own_folder = !path.empty() && OwnProgressFolder() == FolderOf(path);
  shared_->path = std::move(path);
  shared_->front_end = std::move(front_end);
  shared_->version = std::move(version);
}

void ProgressWriter::Refuse(std::string why) {
  std::lock_guard lock(shared_->mutex);
  shared_->failure = std::move(why);
}

ProgressWriter::~ProgressWriter() {
  bool idle = false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closing = true;
    idle = !shared_->busy;
  }
  shared_->changed.notify_all();
  if (!thread_.joinable()) return;
  // An idle thread ends at once, closing the file. One still waiting on the
  // disk past Finish's limit keeps the shared state alive by itself, and the
  // process ends without it.
  if (idle) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

void ProgressWriter::JoinClass(std::string class_link, std::function<void()> written) {
  std::lock_guard lock(shared_->mutex);
  shared_->class_link = std::move(class_link);
  shared_->written = std::move(written);
}

const std::string& ProgressWriter::path() const {
  return shared_->path;
}

void ProgressWriter::Hand(Job job) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back(std::move(job));
  }
  // The thread and Finish wait on the same condition variable, so every waiter is woken.
  shared_->changed.notify_all();
}

void ProgressWriter::RunStarted(const Text& name) {
  Job job;
  job.kind = Job::kStart;
  job.name = name;
  job.started_utc = static_cast<std::int64_t>(std::time(nullptr));
  started_ = true;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->failure.empty()) return;  // refused before the run: no thread
  }
  if (!thread_.joinable()) {
    thread_ = std::thread([shared = shared_] { shared->Loop(); });
  }
  Hand(std::move(job));
}

void ProgressWriter::LetterAnswered(const LetterRecord& letter) {
  if (!thread_.joinable()) return;
  Job job;
  job.kind = Job::kLetter;
  job.letter = letter;
  Hand(std::move(job));
}

void ProgressWriter::RunEnded(RunEnd end, const std::vector<LetterRecord>& unanswered) {
  if (!thread_.joinable()) return;
  Job job;
  job.kind = Job::kEnd;
  job.end = end;
  job.unanswered = unanswered;
  Hand(std::move(job));
}

std::string ProgressWriter::Finish(std::chrono::milliseconds limit) {
  if (!started_) return "";
  std::unique_lock lock(shared_->mutex);
  const bool done = !thread_.joinable() || shared_->changed.wait_for(lock, limit, [&] {
    return shared_->jobs.empty() && !shared_->busy;
  });
  std::string why = shared_->failure;
  if (!done && why.empty())
    why = shared_->locked.empty() ? "the file did not answer in time" : shared_->locked;
  if (why.empty()) return "";
  const std::string where = shared_->path.empty() ? "" : shared_->path + ": ";
  return "letrdril: the progress was not kept: " + where + why + "\n";
}

std::vector<std::int64_t> ProgressWriter::WriteTimes() {
  std::lock_guard lock(shared_->mutex);
  return shared_->write_times;
}

}  // namespace letrdril
