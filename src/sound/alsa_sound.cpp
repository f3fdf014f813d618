// The alsa-lib speaker of alsa_sound.h: the audio thread, the stream's start
// and stop, the mapping of clock tones to samples, and the paced writes.
#include "sound/alsa_sound.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>

#include "sound/unheard.h"

namespace letrdril {
namespace {

constexpr Instant kReopenCycles = 2 * kTimerHz;     // at most one open attempt in 2 s
constexpr Instant kStaleCycles = kTimerHz / 10;     // older tone parts are cut, not played late
constexpr std::int64_t kTailMicroseconds = 50'000;  // silence kept running after the last tone
constexpr std::size_t kPendingLimit = 4096;         // tones held while the device opens

// alsa-lib writes its complaints to standard error; the screen is ours.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

std::int64_t FramesFor(std::int64_t microseconds, int rate) {
  return microseconds * rate / 1'000'000;
}

}  // namespace

void QuietAlsaErrors() {
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsa); });
}

AlsaSound::AlsaSound(Clock& clock, Settings settings)
    : clock_(clock), settings_(std::move(settings)), wave_(0, 0) {
  QuietAlsaErrors();
  thread_ = std::thread([this] {
    // A device that fails by a broken pipe (a plugin writing to a program
    // that went away) must fail its write, not end the whole program.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    Run();
    std::lock_guard lock(mutex_);
    thread_done_ = true;
    changed_.notify_all();
  });
}

AlsaSound::~AlsaSound() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_requested_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool AlsaSound::Shutdown(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  stop_requested_ = true;
  wake_.notify_all();
  if (!changed_.wait_for(lock, limit, [this] { return thread_done_; })) return false;
  lock.unlock();
  thread_.join();
  return true;
}

void AlsaSound::Play(const ToneRecord& tone) {
  {
    std::lock_guard lock(mutex_);
    if (pending_.size() >= kPendingLimit) pending_.pop_front();
    pending_.push_back(tone);
    idle_ = false;
    tones_asked_ = true;
  }
  wake_.notify_all();
}

void AlsaSound::Silence() {
  {
    std::lock_guard lock(mutex_);
    pending_.clear();
    silence_requested_ = true;
  }
  wake_.notify_all();
}

bool AlsaSound::WaitForDevice() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return device_state_ != DeviceState::kOpening; });
  return device_state_ == DeviceState::kOpen;
}

void AlsaSound::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return idle_ && pending_.empty(); });
}

AlsaSound::Stats AlsaSound::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

std::string AlsaSound::NoSoundReason() const {
  std::lock_guard lock(mutex_);
  // Still inside its first open, with tones waiting: the device never answered.
  if (device_state_ == DeviceState::kOpening && tones_asked_) {
    return UnheardSound(false, "the sound device \"" + settings_.device + "\" did not answer");
  }
  if (!tones_dropped_) return "";
  const std::string why = open_failure_.empty() ? "the sound device stopped" : open_failure_;
  return UnheardSound(tones_played_, why);
}

void AlsaSound::Run() {
  OpenDevice();
  std::unique_lock lock(mutex_);
  device_state_ = pcm_ ? DeviceState::kOpen : DeviceState::kAbsent;
  stats_.device_open = pcm_ != nullptr;
  stats_.sample_rate = rate_;
  changed_.notify_all();

  while (!stop_requested_) {
    if (silence_requested_) {
      silence_requested_ = false;
      clock_tones_.clear();
      schedule_.clear();
      if (running_) {
        lock.unlock();
        StopStream(false);
        lock.lock();
      }
      continue;
    }
    clock_tones_.insert(clock_tones_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    const Instant now = clock_.Now();

    if (!running_) {
      if (clock_tones_.empty()) {
        idle_ = true;
        changed_.notify_all();
        wake_.wait(lock);
        continue;
      }
      lock.unlock();
      const bool started = StartStream(now);
      lock.lock();
      stats_.device_open = pcm_ != nullptr;
      stats_.sample_rate = rate_;
      if (!started) {
        clock_tones_.clear();  // no device: the tones pass in silence
        tones_dropped_ = true;
        continue;
      }
      ++stats_.streams_started;
    }
    MapNewTones();

    if (schedule_.empty() && position_ >= tail_end_) {
      lock.unlock();
      StopStream(true);
      lock.lock();
      continue;
    }
    // Tones are written well ahead of the clock; the silence after the last
    // one only just ahead, so a tone that arrives late finds little silence
    // written before it.
    const std::int64_t lead = schedule_.empty() ? min_lead_frames_ : lead_frames_;
    if (position_ + period_frames_ > RealTimeSample(now) + lead) {
      const Instant when = InstantOfSample(position_ + period_frames_ - lead, pace_origin_, rate_);
      wake_.wait_for(lock, std::chrono::nanoseconds(NanosecondsFromCycles(when - now) + 1000));
      continue;
    }
    lock.unlock();
    const int underruns_before = underruns_;
    const bool written = WriteChunk(period_frames_);
    lock.lock();
    if (written) stats_.frames_written += period_frames_;
    if (written && !schedule_.empty()) tones_played_ = true;
    stats_.underruns += underruns_ - underruns_before;
    if (!written) {
      // The device went away: the drill goes on in silence; a later tone
      // tries to open it again.
      lock.unlock();
      CloseDevice();
      lock.lock();
      ++stats_.device_failures;
      stats_.device_open = false;
      running_ = false;
      if (!clock_tones_.empty() || !schedule_.empty()) tones_dropped_ = true;
      open_failure_.clear();
      clock_tones_.clear();
      schedule_.clear();
    }
  }
  lock.unlock();
  if (pcm_) snd_pcm_drop(pcm_);  // a tone still sounding stops with the program
  CloseDevice();
}

void AlsaSound::OpenDevice() {
  last_open_attempt_ = clock_.Now();
  snd_pcm_t* pcm = nullptr;
  // Opened without blocking (a busy device refuses at once), then written
  // with blocking writes.
  const auto failed = [this](const std::string& why) {
    std::lock_guard lock(mutex_);
    open_failure_ = "the sound device \"" + settings_.device + "\" " + why;
  };
  if (const int error =
          snd_pcm_open(&pcm, settings_.device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
      error < 0) {
    failed(std::string("could not be opened (") + snd_strerror(error) + ")");
    return;
  }
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_sw_params_t* sw = nullptr;
  unsigned rate = settings_.sample_rate;
  unsigned period_us = settings_.period_us;
  unsigned buffer_us = settings_.buffer_us;
  unsigned channels = 1;
  snd_pcm_uframes_t period = 0;
  snd_pcm_uframes_t buffer = 0;
  const bool ok =
      snd_pcm_nonblock(pcm, 0) == 0 && snd_pcm_hw_params_malloc(&hw) == 0 &&
      snd_pcm_hw_params_any(pcm, hw) >= 0 &&
      snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
      snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) == 0 &&
      snd_pcm_hw_params_set_channels_near(pcm, hw, &channels) == 0 &&
      snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) == 0 &&
      snd_pcm_hw_params_set_period_time_near(pcm, hw, &period_us, nullptr) == 0 &&
      snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer_us, nullptr) == 0 &&
      snd_pcm_hw_params(pcm, hw) == 0 && snd_pcm_get_params(pcm, &buffer, &period) == 0 &&
      period > 0 && buffer >= 2 * period && snd_pcm_sw_params_malloc(&sw) == 0 &&
      snd_pcm_sw_params_current(pcm, sw) == 0 &&
      snd_pcm_sw_params_set_start_threshold(pcm, sw, period) == 0 &&
      snd_pcm_sw_params_set_avail_min(pcm, sw, period) == 0 && snd_pcm_sw_params(pcm, sw) == 0;
  if (hw) snd_pcm_hw_params_free(hw);
  if (sw) snd_pcm_sw_params_free(sw);
  if (!ok || rate == 0) {
    snd_pcm_close(pcm);
    failed("does not take a 16-bit stream");
    return;
  }
  pcm_ = pcm;
  rate_ = static_cast<int>(rate);
  channels_ = static_cast<int>(channels);
  period_frames_ = static_cast<std::int64_t>(period);
  const auto buffer_frames = static_cast<std::int64_t>(buffer);
  // Written ahead of the clock by the lead, never more than the buffer holds
  // (so writes do not block for long), at least two periods.
  lead_frames_ = std::clamp(FramesFor(settings_.lead_us, rate_), 2 * period_frames_,
                            std::max(2 * period_frames_, buffer_frames - period_frames_));
  min_lead_frames_ = std::min(lead_frames_, 2 * period_frames_);
  delay_frames_ = lead_frames_ + FramesFor(settings_.margin_us, rate_);
  wave_ = SquareWave(rate_, settings_.amplitude);
}

void AlsaSound::CloseDevice() {
  if (pcm_) snd_pcm_close(pcm_);
  pcm_ = nullptr;
}

bool AlsaSound::StartStream(Instant now) {
  if (!pcm_) {
    if (now - last_open_attempt_ < kReopenCycles) return false;
    OpenDevice();
    if (!pcm_) return false;
  }
  if (snd_pcm_state(pcm_) != SND_PCM_STATE_PREPARED && snd_pcm_prepare(pcm_) < 0) {
    CloseDevice();
    return false;
  }
  // The first tone's start is the origin; a tone the device could not take
  // up in time is cut at a little before now rather than played late.
  const Instant origin = std::max(clock_tones_.front().start, now - kStaleCycles);
  while (!clock_tones_.empty() && clock_tones_.front().end <= origin) clock_tones_.pop_front();
  if (!clock_tones_.empty())
    clock_tones_.front().start = std::max(clock_tones_.front().start, origin);
  // The stream opens with this much silence: a tone's samples are written a
  // lead ahead of playback yet only needed a margin after its clock instant.
  timeline_.Start(origin, rate_, delay_frames_);
  position_ = 0;
  tail_end_ = 0;
  pace_origin_ = now;
  wave_.set_phase(0.0);
  running_ = true;
  return true;
}

void AlsaSound::StopStream(bool drain) {
  if (drain) {
    snd_pcm_drain(pcm_);  // the last samples play out; the tail is silence
  } else {
    snd_pcm_drop(pcm_);  // at once
  }
  running_ = false;
}

void AlsaSound::MapNewTones() {
  for (const ToneRecord& tone : clock_tones_) {
    const std::optional<SampleTone> placed = timeline_.Place(tone, position_, stats_.gap_samples);
    if (!placed) continue;
    schedule_.push_back(*placed);
    tail_end_ = placed->end + FramesFor(kTailMicroseconds, rate_);
  }
  clock_tones_.clear();
}

bool AlsaSound::WriteChunk(std::int64_t count) {
  mono_.resize(static_cast<std::size_t>(count));
  wave_.Render(schedule_, position_, mono_);
  const std::int16_t* data = mono_.data();
  if (channels_ > 1) {
    frames_.resize(mono_.size() * static_cast<std::size_t>(channels_));
    for (std::size_t i = 0; i < frames_.size(); ++i) frames_[i] = mono_[i / channels_];
    data = frames_.data();
  }
  snd_pcm_uframes_t left = static_cast<snd_pcm_uframes_t>(count);
  int failures = 0;
  while (left > 0) {
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data, left);
    if (n > 0) {
      data += n * channels_;
      left -= static_cast<snd_pcm_uframes_t>(n);
      failures = 0;
      continue;
    }
    if (n == -EPIPE) ++underruns_;
    // An underrun or a suspend is recovered from; anything else, or a device
    // that keeps refusing, counts as gone.
    if (++failures > 3 || (n < 0 && snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0)) {
      return false;
    }
  }
  position_ += count;
  std::erase_if(schedule_, [this](const SampleTone& t) { return t.end <= position_; });
  return true;
}

std::int64_t AlsaSound::RealTimeSample(Instant now) const {
  return SampleAt(now, pace_origin_, rate_);
}

}  // namespace letrdril
