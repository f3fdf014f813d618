// The clock ticks of a pause of whole seconds, on the PC's terms.
#pragma once

#include <cstdint>
#include <optional>

#include "console/timing.h"

namespace letrdril {

// 18n + n div 5 ticks, plus 1 when n mod 5 is 3 or 4 (18.2 ticks a second),
// for 1 <= n < 131072; nullopt for any other n: no time limit.
std::optional<std::int64_t> PauseTicks(std::int32_t seconds);

// The tick boundary that completes a count of `ticks` begun at `now`: the part
// of a tick already gone counts as the first tick. Boundaries lie at the
// multiples of kTickCycles.
Instant PauseDeadline(Instant now, std::int64_t ticks);

}  // namespace letrdril
