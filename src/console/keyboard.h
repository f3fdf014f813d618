// The keyboard queue (type-ahead) and the three requests.
//
// Keys are read from the KeyInput only when the console looks: at its waiting
// points and when it collects what has arrived. Each key read is sorted as it
// arrives: the requests (break, hold, printer copy) are recorded apart, keys
// pressed alone (Shift, Ctrl, ...) only count as "a key went down", and every
// other key waits in the queue, in order, until an input takes it. The queue
// survives between inputs.
//
// Past the queue's limit nothing more is read: keys wait unread in the input,
// in order, until an input makes room, and a timed wait sleeps to its
// deadline without reading (only a break the input gets apart from its keys,
// a signal, ends it early). A wait without a deadline still reads the one key
// it waits for; when that key is kept (the end of input, or a key that does
// not end a hold) it waits in an overflow behind the queue, first in line for
// the room an input makes. So no key read is ever dropped, the end of input
// included.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "console/key.h"
#include "console/ports.h"

namespace letrdril {

class Keyboard {
 public:
  // Keys held at most; past this, arrivals stay unread in the terminal or pipe.
  static constexpr std::size_t kQueueLimit = 65536;

  Keyboard(KeyInput& input, Clock& clock) : input_(input), clock_(clock) {}

  // Reads, without waiting, every key that has already arrived. It stops
  // after a break or hold request, so the keys pressed after one stay unread
  // until that request has been taken up.
  void Collect();
  // Waits until a key goes down or the clock reaches `deadline`. The key is
  // recorded as above and also returned; nullopt at the deadline. The end of
  // input is queued but is no key going down, so the wait goes on to the
  // deadline; without a deadline it is returned, as nothing can come after it.
  // With the queue full, a wait with a deadline reads nothing (see above).
  std::optional<KeyEvent> AwaitKeyDown(Instant deadline);

  bool empty() const { return queue_.empty(); }
  bool full() const { return queue_.size() >= kQueueLimit; }
  std::size_t size() const { return queue_.size(); }
  const KeyEvent& Peek(std::size_t index = 0) const { return queue_[index]; }
  KeyEvent Take();
  void Clear() {
    queue_.clear();
    overflow_.clear();
  }

  // The requests recorded so far; Take* clears what it returns.
  bool break_requested() const { return break_requested_; }
  bool hold_requested() const { return hold_requested_; }
  bool print_copy_requested() const { return print_copy_toggles_ % 2 != 0; }
  bool any_request() const {
    return break_requested_ || hold_requested_ || print_copy_toggles_ > 0;
  }
  bool TakeBreakRequest();
  bool TakeHoldRequest();
  bool TakePrintCopyToggle();  // true when the copy is to be switched on or off

 private:
  friend class TextConsole;  // the hold discards the key that ends it

  // Sorts one key read from the input into the queue (or the overflow, when
  // the queue is full) or the request flags.
  void Record(const KeyEvent& key);
  // The next key from the input, read but not sorted: the hold looks at the
  // key that ends it before anything is recorded, as that key is discarded.
  std::optional<KeyEvent> ReadUnsorted() { return input_.WaitKey(kForever); }

  KeyInput& input_;
  Clock& clock_;
  std::deque<KeyEvent> queue_;
  std::deque<KeyEvent> overflow_;  // read past the limit; non-empty only with the queue full
  bool break_requested_ = false;
  bool hold_requested_ = false;
  int print_copy_toggles_ = 0;
  bool input_ended_ = false;  // the end of input has been queued (once is enough)
};

}  // namespace letrdril
