// The tick arithmetic of pause_ticks.h.
#include "console/pause_ticks.h"

namespace letrdril {

std::optional<std::int64_t> PauseTicks(std::int32_t seconds) {
  if (seconds < 1 || seconds >= 131072) return std::nullopt;
  const std::int64_t n = seconds;
  const std::int64_t rest = n % 5;
  return 18 * n + n / 5 + ((rest == 3 || rest == 4) ? 1 : 0);
}

Instant PauseDeadline(Instant now, std::int64_t ticks) {
  // Floor division, so an instant before the origin still finds its tick.
  Instant tick = now / kTickCycles;
  if (now % kTickCycles < 0) --tick;
  return (tick + ticks) * kTickCycles;
}

}  // namespace letrdril
