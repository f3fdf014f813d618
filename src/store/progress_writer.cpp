// The writer thread of the progress record.
#include "store/progress_writer.h"

#include <ctime>

#include "store/progress_db.h"
#include "store/progress_location.h"

namespace letrdril {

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
  std::vector<std::int64_t> write_times;

  // Thread side.
  std::unique_ptr<ProgressDb> db;
  std::int64_t run = 0;

  void Write(const Job& job) {
    switch (job.kind) {
      case Job::kStart:
        MakeProgressFolders(path);
        db = ProgressDb::Open(path, ProgressDb::Mode::kWrite);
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
    for (;;) {
      changed.wait(lock, [&] { return !jobs.empty() || closing; });
      if (jobs.empty()) {
        db.reset();
        return;
      }
      Job job = std::move(jobs.front());
      jobs.pop_front();
      if (!failure.empty()) continue;  // nothing more once one write failed
      busy = true;
      lock.unlock();
      std::string why;
      const auto start = std::chrono::steady_clock::now();
      try {
        Write(job);
      } catch (const StoreError& error) {
        why = error.what();
        if (why.empty()) why = "unknown error";
      } catch (const std::bad_alloc&) {
        why = "out of memory";
      }
      const auto took = std::chrono::steady_clock::now() - start;
      if (why.empty() && written) written();
      lock.lock();
      busy = false;
      if (job.kind == Job::kLetter)
        write_times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
      if (!why.empty()) {
        failure = why;
        db.reset();
      }
      changed.notify_all();
    }
  }
};

ProgressWriter::ProgressWriter(std::string path, std::string front_end, std::string version)
    : shared_(std::make_shared<Shared>()) {
  shared_->path = std::move(path);
  shared_->front_end = std::move(front_end);
  shared_->version = std::move(version);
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
  shared_->changed.notify_all();
}

void ProgressWriter::RunStarted(const Text& name) {
  Job job;
  job.kind = Job::kStart;
  job.name = name;
  job.started_utc = static_cast<std::int64_t>(std::time(nullptr));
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
  if (!thread_.joinable()) return "";
  std::unique_lock lock(shared_->mutex);
  const bool done = shared_->changed.wait_for(
      lock, limit, [&] { return shared_->jobs.empty() && !shared_->busy; });
  std::string why = shared_->failure;
  if (!done && why.empty()) why = "the file did not answer in time";
  if (why.empty()) return "";
  return "letrdril: the progress was not kept: " + shared_->path + ": " + why + "\n";
}

std::vector<std::int64_t> ProgressWriter::WriteTimes() {
  std::lock_guard lock(shared_->mutex);
  return shared_->write_times;
}

}  // namespace letrdril
