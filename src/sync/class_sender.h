// The sender thread of a device in a class: posts the runs in the record's
// outbox, from the record itself, so the drill never waits for the network.
// Each run goes to the class it was made in, also when the device has been
// moved to another class since (the current class's runs first). It wakes
// when the writer has kept something, tries a class again with a growing
// wait while it cannot be reached (the others go on meanwhile), and at the end
// gets a short, bounded time to send what is due; the rest waits in the
// record for the next start.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "sync/class_link.h"

namespace letrdril {

struct ClassSenderTiming {
  std::chrono::milliseconds first_wait{1000};  // after the start, unless woken
  std::chrono::milliseconds least_backoff{1000};
  std::chrono::milliseconds most_backoff{300000};
};

class ClassSender {
 public:
  // `record`: the progress file (read only once it exists); `link`: the
  // class the device is in now; `ca_file`: the certificate to trust for the
  // classes, or "".
  ClassSender(std::string record, ClassLink link, std::string ca_file,
              ClassSenderTiming timing = {});
  ~ClassSender();
  ClassSender(const ClassSender&) = delete;
  ClassSender& operator=(const ClassSender&) = delete;

  // Something new was kept in the record (any thread; returns at once).
  void Wake();
  // The same as a call that outlives the sender (for the writer's thread).
  std::function<void()> Waker();

  // Sends what is due within `limit`, then stops. The one line for standard
  // error when the runs cannot be sent from this program at all, else "".
  std::string Finish(std::chrono::milliseconds limit);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// How long the program waits at its end for the sender.
inline constexpr std::chrono::milliseconds kClassFinishLimit{1500};

}  // namespace letrdril
