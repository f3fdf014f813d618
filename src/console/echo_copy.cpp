// The printer copy of the line input's echo.
#include "console/echo_copy.h"

#include <algorithm>

namespace letrdril {

void EchoCopy::Start(std::size_t length) {
  started_ = true;
  origin_ = head_ = length;
  paper_.clear();
}

std::string EchoCopy::Follow(const Text& line) {
  if (!started_) return {};
  // What the paper should show from origin_: the line, then blanks over the
  // characters it no longer reaches.
  const std::size_t shown = line.size() > origin_ ? line.size() - origin_ : 0;
  Text target(std::max(shown, paper_.size()), ' ');
  if (shown > 0) target.replace(0, shown, line, origin_, shown);

  std::size_t first = 0;
  while (first < paper_.size() && paper_[first] == target[first]) ++first;
  if (first == target.size()) return {};
  std::size_t last = target.size();
  if (target.size() == paper_.size()) {
    while (last > first && paper_[last - 1] == target[last - 1]) --last;
  }

  std::string out;
  const std::size_t head = head_ - origin_;
  if (head > first) {
    out.append(head - first, '\b');
  } else {
    out.append(target, head, first - head);  // over what is already there
  }
  out.append(target, first, last - first);
  head_ = origin_ + last;
  paper_ = std::move(target);
  return out;
}

}  // namespace letrdril
