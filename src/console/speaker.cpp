// The speaker of TextConsole: Tone with its PC timing, the queue of sounding
// and waiting tones, and the console bell that waits for the speaker first.
//
// tones_ holds the tones handed to the sound device that have not ended by the
// console's clock, in order; the first is sounding. Each tone starts where the
// one before it ends, so the device plays them back to back. Tone keeps the
// program about one tone ahead of the speaker: before it queues a tone it
// waits until at most one tone is waiting and the sounding one has at most
// one timer period left.
#include <cmath>
#include <optional>

#include "console/text_console.h"
#include "console/tone_timing.h"

namespace letrdril {
namespace {

// How late a wake-up at the end of the wait may come and still count as on
// time: a loaded host can wake the program a few milliseconds after the
// deadline, past the end of the sounding tone, where the PC never is.
constexpr Instant kLateWakeUpCycles = kTimerHz / 50;  // 20 ms

}  // namespace

void TextConsole::Tone(int frequency, float duration) {
  const void* const resume = LETRDRIL_RESUME_ADDRESS();
  if (duration == 0.0f && !std::signbit(duration)) {
    // Zero silences at once; the frequency is not looked at.
    ports_.sound.Silence();
    tones_.clear();
    return;
  }
  if (ToneDurationRefused(duration)) RefuseCall(resume);
  const int units = ToneUnits(duration);
  if (units == 0) return;
  const Instant length = ToneCycles(TonePeriods(units));

  ForgetEndedTones(ports_.clock.Now());
  // The instant the tone is queued at: now, or the end of the wait below.
  std::optional<Instant> queued_at;
  if (!tones_.empty()) {
    // The earliest instant at which at most one tone waits and the sounding
    // one has at most one period left: the last period of the tone before
    // the newest. The queue does not change while we wait, so the deadline is
    // fixed; a late wake-up only shortens what is left of the wait.
    const std::size_t n = tones_.size();
    const ToneRecord& sounding_then = tones_[n >= 2 ? n - 2 : 0];
    const Instant deadline = sounding_then.end - kSpeakerPeriodCycles;
    const bool waits = ports_.clock.Now() < deadline;
    while (ports_.clock.Now() < deadline) {
      TakeUpRequests();  // break ends the program here; hold holds it here
      if (ports_.clock.Now() >= deadline) break;
      Present();
      // What came with the key is read with it: one frame for a burst.
      if (keyboard_.AwaitKeyDown(deadline)) keyboard_.Collect();
    }
    // A wait that ended a little late is taken as ended at its deadline, so
    // the tone still follows the sounding one with no silence between (the
    // sound device takes a tone handed over that late). A hold, which lasts
    // until a key, is far longer: the speaker fell idle meanwhile.
    if (waits && ports_.clock.Now() - deadline <= kLateWakeUpCycles) queued_at = deadline;
  }
  // Judged only now, after the wait.
  if (ToneFrequencyRefused(frequency)) RefuseCall(resume);

  const Instant now = ports_.clock.Now();
  ForgetEndedTones(queued_at.value_or(now));
  const Instant start = tones_.empty() ? now : tones_.back().end;
  const ToneRecord tone{frequency, start, start + length};
  tones_.push_back(tone);
  ports_.sound.Play(tone);
}

void TextConsole::ForgetEndedTones(Instant now) {
  while (!tones_.empty() && tones_.front().end <= now) tones_.pop_front();
}

void TextConsole::WaitForTonesToEnd() {
  ForgetEndedTones(ports_.clock.Now());
  if (tones_.empty()) return;
  const Instant deadline = tones_.back().end;
  while (ports_.clock.Now() < deadline) {
    Present();
    if (keyboard_.AwaitKeyDown(deadline)) keyboard_.Collect();
  }
  tones_.clear();
}

void TextConsole::Bell() {
  WaitForTonesToEnd();
  ports_.display.Bell();
}

}  // namespace letrdril
