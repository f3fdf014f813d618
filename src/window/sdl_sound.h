// The speaker in the window: tone records played as square waves through SDL
// audio (PipeWire, PulseAudio or ALSA underneath, as SDL finds them), with
// the same sample-counted renderer as the ALSA device.
//
// The device is opened when a tone comes and closed again after a second of
// silence, so an idle drill costs no audio wake-ups. Opening and closing
// happen on a thread of our own; SDL's audio callback renders the samples.
// Each tone's start and end on the console's clock map to sample numbers of
// the stream; tones that meet on the clock meet on the same sample, the phase
// carried across. The stream plays a fixed margin behind the clock, so a tone
// handed over shortly before it starts still joins the one before it. With no
// device, or one that fails to open, the tones pass in silence: the console's
// timing never depends on the sound.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/ports.h"
#include "sound/sample_timeline.h"
#include "sound/square_wave.h"

namespace letrdril {

class SdlSound : public SoundSink {
 public:
  struct Settings {
    int sample_rate = 48000;             // asked for; the device may give another
    int buffer_samples = 512;            // one callback's worth: about 11 ms
    std::int64_t margin_us = 30000;      // how far the sound plays behind the clock
    std::int64_t linger_us = 1'000'000;  // silence before the device is closed
    std::int16_t amplitude = 8000;
  };
  struct Stats {
    bool device_open = false;  // now
    int opens = 0;             // streams opened
    int failed_opens = 0;
    int sample_rate = 0;
    std::int64_t samples_rendered = 0;
    std::int64_t gap_samples = 0;  // silence put between tones that meet (goal 0)
  };

  explicit SdlSound(Clock& clock) : SdlSound(clock, Settings{}) {}
  SdlSound(Clock& clock, Settings settings);
  ~SdlSound() override;  // closes the device; a tone sounding stops
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  void Play(const ToneRecord& tone) override;
  void Silence() override;

  // Blocks until every tone handed over has been rendered and the device is
  // closed again (or was never opened).
  void WaitUntilIdle();
  Stats stats() const;
  // Why tones went unheard, for the one line given once the window is
  // closed: empty when every tone handed over was played (or none was).
  std::string NoSoundReason() const;

 private:
  void Run();
  bool OpenDevice(Instant now);  // called without mutex_
  void CloseDevice();            // called without mutex_
  static void Callback(void* self, std::uint8_t* stream, int length);
  void Fill(std::int16_t* samples, int count);
  // Maps the pending clock tones to samples of the open stream (under mutex_).
  void MapPendingTones();

  Clock& clock_;
  const Settings settings_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;      // the device thread waits on it
  std::condition_variable changed_;   // WaitUntilIdle waits on it
  std::deque<ToneRecord> pending_;    // handed over, not yet mapped
  std::vector<SampleTone> schedule_;  // mapped, not yet fully rendered
  bool stop_ = false;
  bool open_ = false;
  std::uint32_t device_ = 0;
  int rate_ = 0;
  SampleTimeline timeline_;    // tones of the clock to samples of the stream
  std::int64_t position_ = 0;  // the next sample to render
  Instant quiet_since_ = 0;    // the clock when the last tone has been rendered
  Instant next_open_attempt_ = 0;
  SquareWave wave_{48000, 0};
  Stats stats_;
  std::string open_failure_;  // SDL's words for the last failed open
  bool tones_played_ = false;
  bool tones_dropped_ = false;  // for want of a device
  std::thread thread_;
};

}  // namespace letrdril
