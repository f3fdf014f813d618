// SdlSound: the device thread that opens and closes SDL's audio device, and
// the callback that renders the tones.
#include "window/sdl_sound.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "sound/alsa_sound.h"
#include "sound/unheard.h"

namespace letrdril {
namespace {

constexpr Instant kReopenCycles = 2 * kTimerHz;  // at most one failed open in 2 s
constexpr Instant kStaleCycles = kTimerHz / 10;  // older tone parts are cut, not played late
constexpr std::size_t kPendingLimit = 4096;

Instant CyclesFromMicroseconds(std::int64_t us) {
  return us * kTimerHz / 1'000'000;
}

}  // namespace

SdlSound::SdlSound(Clock& clock, Settings settings)
    : clock_(clock), settings_(settings), thread_([this] { Run(); }) {}

SdlSound::~SdlSound() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SdlSound::Play(const ToneRecord& tone) {
  {
    std::lock_guard lock(mutex_);
    if (pending_.size() >= kPendingLimit) pending_.pop_front();
    pending_.push_back(tone);
  }
  wake_.notify_all();
}

void SdlSound::Silence() {
  {
    std::lock_guard lock(mutex_);
    pending_.clear();
    schedule_.clear();
    timeline_.Forget();
  }
  wake_.notify_all();
}

void SdlSound::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return pending_.empty() && !open_; });
}

SdlSound::Stats SdlSound::stats() const {
  std::lock_guard lock(mutex_);
  Stats stats = stats_;
  stats.device_open = open_;
  return stats;
}

std::string SdlSound::NoSoundReason() const {
  std::lock_guard lock(mutex_);
  if (!tones_dropped_) return "";
  const std::string why = "the sound device could not be opened (" +
                          (open_failure_.empty() ? std::string("none found") : open_failure_) + ")";
  return UnheardSound(tones_played_, why);
}

void SdlSound::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    const Instant now = clock_.Now();
    if (!open_) {
      if (pending_.empty()) {
        changed_.notify_all();
        wake_.wait(lock);
        continue;
      }
      if (now < next_open_attempt_) {
        pending_.clear();  // no device: the tones pass in silence
        tones_dropped_ = true;
        changed_.notify_all();
        continue;
      }
      lock.unlock();
      const bool opened = OpenDevice(now);
      lock.lock();
      if (!opened) {
        next_open_attempt_ = now + kReopenCycles;
        ++stats_.failed_opens;
        if (!pending_.empty()) tones_dropped_ = true;
        pending_.clear();
        changed_.notify_all();
      }
      continue;
    }
    // Open: close after the linger once everything has been rendered.
    const bool quiet = pending_.empty() && schedule_.empty();
    if (!quiet) {
      quiet_since_ = 0;
      wake_.wait(lock);  // the callback wakes us once it has rendered the last tone
      continue;
    }
    if (quiet_since_ == 0) quiet_since_ = now;
    const Instant close_at = quiet_since_ + CyclesFromMicroseconds(settings_.linger_us);
    if (now < close_at) {
      wake_.wait_for(lock, std::chrono::nanoseconds(NanosecondsFromCycles(close_at - now) + 1000));
      continue;
    }
    lock.unlock();
    CloseDevice();
    lock.lock();
  }
  lock.unlock();
  CloseDevice();
  SDL_TLSCleanup();  // SDL's per-thread error text, on a thread SDL did not make
}

bool SdlSound::OpenDevice(Instant now) {
  QuietAlsaErrors();  // SDL may reach the card through alsa-lib
  const auto failed = [this] {
    const char* why = SDL_GetError();
    std::lock_guard lock(mutex_);
    open_failure_ = why && *why ? why : "";
    return false;
  };
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return failed();
  SDL_AudioSpec want{};
  want.freq = settings_.sample_rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(settings_.buffer_samples);
  want.callback = &SdlSound::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) return failed();
  {
    std::lock_guard lock(mutex_);
    device_ = device;
    rate_ = have.freq;
    wave_ = SquareWave(rate_, settings_.amplitude);
    // The first tone's start is the origin (a tone the device could not take
    // up in time is cut at a little before now rather than played late), and
    // the stream opens with the margin's silence before it.
    timeline_.Start(pending_.empty() ? now : std::max(pending_.front().start, now - kStaleCycles),
                    rate_, settings_.margin_us * rate_ / 1'000'000);
    position_ = 0;
    quiet_since_ = 0;
    open_ = true;
    ++stats_.opens;
    stats_.sample_rate = rate_;
  }
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void SdlSound::CloseDevice() {
  SDL_AudioDeviceID device = 0;
  {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    device = device_;
  }
  SDL_CloseAudioDevice(device);  // waits for the callback to return
  std::lock_guard lock(mutex_);
  open_ = false;
  device_ = 0;
  schedule_.clear();
  changed_.notify_all();
}

void SdlSound::Callback(void* self, std::uint8_t* stream, int length) {
  static_cast<SdlSound*>(self)->Fill(reinterpret_cast<std::int16_t*>(stream),
                                     length / static_cast<int>(sizeof(std::int16_t)));
}

void SdlSound::MapPendingTones() {
  for (const ToneRecord& tone : pending_) {
    if (const std::optional<SampleTone> placed =
            timeline_.Place(tone, position_, stats_.gap_samples))
      schedule_.push_back(*placed);
  }
  pending_.clear();
}

void SdlSound::Fill(std::int16_t* samples, int count) {
  bool emptied = false;
  {
    std::lock_guard lock(mutex_);
    const bool had_tones = !pending_.empty() || !schedule_.empty();
    if (!pending_.empty()) MapPendingTones();
    wave_.Render(schedule_, position_,
                 std::span<std::int16_t>(samples, static_cast<std::size_t>(count)));
    position_ += count;
    stats_.samples_rendered += count;
    if (had_tones) tones_played_ = true;
    std::erase_if(schedule_, [this](const SampleTone& t) { return t.end <= position_; });
    emptied = had_tones && schedule_.empty();
  }
  if (emptied) wake_.notify_all();
}

}  // namespace letrdril
