// The speaker on Linux: tone records played as square waves through an
// alsa-lib PCM ("default", so a desktop's sound server or the card itself).
//
// An audio thread of its own opens the device (start-up never waits for it),
// maps each tone's start and end on the console's clock to sample numbers of
// the stream, renders them with SquareWave and writes them. Tones that meet on
// the clock meet on the same sample: no gap, the phase carried across. The
// thread paces itself by the clock, a little ahead of it, since some devices
// (the "null" one) take samples as fast as they are written. When nothing is
// queued the stream is stopped and the thread sleeps on a condition variable.
// With no device, or once the device has failed, tones are dropped silently:
// the console's timing does not depend on the sound.
#pragma once

#include <alsa/asoundlib.h>

#include <chrono>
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

// alsa-lib writes its complaints to standard error, over a terminal's
// screen; this silences them for the whole process (SDL's use of it too).
void QuietAlsaErrors();

class AlsaSound : public SoundSink {
 public:
  struct Settings {
    std::string device = "default";
    unsigned sample_rate = 48000;  // asked for; the device may give another
    unsigned period_us = 5000;     // small periods and buffer: tens of ms of latency
    unsigned buffer_us = 30000;
    std::int64_t lead_us = 20000;  // how far samples are written ahead of playback
    // The program hands over a tone as little as one speaker period before it
    // starts. Sound therefore plays this much behind the clock, on top of the
    // lead, so a tone that comes that late still joins the one before it.
    std::int64_t margin_us = 20000;
    std::int16_t amplitude = 8000;  // of 32767: a square wave is loud
  };

  struct Stats {
    bool device_open = false;
    int sample_rate = 0;
    std::int64_t frames_written = 0;
    int streams_started = 0;
    int underruns = 0;
    // Silent samples put between tones that meet on the clock (goal 0).
    std::int64_t gap_samples = 0;
    int device_failures = 0;
  };

  // `clock` is the console's clock; the audio thread reads it too.
  explicit AlsaSound(Clock& clock) : AlsaSound(clock, Settings{}) {}
  AlsaSound(Clock& clock, Settings settings);
  ~AlsaSound() override;
  AlsaSound(const AlsaSound&) = delete;
  AlsaSound& operator=(const AlsaSound&) = delete;

  void Play(const ToneRecord& tone) override;
  void Silence() override;

  // Stops the audio thread, waiting at most `limit` for it (a device can
  // block inside alsa-lib for ever). False when it did not stop in time: the
  // caller should then end the process without destroying this object.
  bool Shutdown(std::chrono::milliseconds limit);

  // Blocks until the first attempt to open the device has ended; true when
  // the device is open.
  bool WaitForDevice();
  // Blocks until every tone handed over has been written and the stream has
  // stopped again (the device has played it out).
  void WaitUntilIdle();
  Stats stats() const;

  // Why tones went unheard, for the one line given once the screen is back:
  // empty when every tone handed over was played (or none was).
  std::string NoSoundReason() const;

 private:
  enum class DeviceState { kOpening, kOpen, kAbsent };

  void Run();
  void OpenDevice();
  void CloseDevice();
  bool StartStream(Instant now);
  void StopStream(bool drain);
  // Turns the clock tones in `clock_tones_` into the sample schedule, moving a
  // tone that arrives after its first sample was passed to the write position.
  void MapNewTones();
  // Renders and writes `count` frames; false when the device has failed.
  bool WriteChunk(std::int64_t count);
  std::int64_t RealTimeSample(Instant now) const;

  Clock& clock_;
  const Settings settings_;
  std::thread thread_;

  // Shared with the program thread, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;     // the audio thread waits on it
  std::condition_variable changed_;  // WaitForDevice and WaitUntilIdle wait on it
  std::deque<ToneRecord> pending_;
  bool silence_requested_ = false;
  bool stop_requested_ = false;
  bool thread_done_ = false;  // Run() has returned
  bool idle_ = true;
  DeviceState device_state_ = DeviceState::kOpening;
  Stats stats_;
  std::string open_failure_;  // why the device last failed to open
  bool tones_asked_ = false;
  bool tones_played_ = false;
  bool tones_dropped_ = false;  // for want of a device

  // The audio thread's own.
  snd_pcm_t* pcm_ = nullptr;
  int rate_ = 0;
  int channels_ = 1;
  std::int64_t period_frames_ = 0;
  std::int64_t lead_frames_ = 0;
  std::int64_t min_lead_frames_ = 0;
  std::int64_t delay_frames_ = 0;  // lead + margin: how far sound lags the clock
  Instant last_open_attempt_ = 0;
  int underruns_ = 0;
  bool running_ = false;
  std::deque<ToneRecord> clock_tones_;  // taken from pending_, not yet mapped
  std::vector<SampleTone> schedule_;    // mapped, not yet fully written
  SampleTimeline timeline_;             // tones of the clock to samples of the stream
  std::int64_t position_ = 0;           // the next sample to write
  std::int64_t tail_end_ = 0;           // silence is written up to here before the stream stops
  Instant pace_origin_ = 0;             // the clock at the stream's start
  SquareWave wave_;
  std::vector<std::int16_t> mono_;    // one chunk as rendered
  std::vector<std::int16_t> frames_;  // the same, one sample per channel
};

}  // namespace letrdril
