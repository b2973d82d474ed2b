#include "assets/sound_check.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace mzo::assets {

namespace {

constexpr int kRate = 22050;

bool openMixer(std::string& error) {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) failure = SDL_GetError();
    else if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 1, 1024) != 0) failure = Mix_GetError();
  });
  error = failure;
  return failure.empty();
}

struct Biquad {
  double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
  double run(double x) {
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

}  // namespace

bool openSoundDecoder(std::string& error) { return openMixer(error); }

double loudness(const std::vector<float>& samples, int rate) {
  // K-weighting: the high shelf and the high pass of BS.1770, designed for this rate.
  const double pi = M_PI;
  double K = std::tan(pi * 1681.974450955533 / rate), Vh = std::pow(10.0, 3.999843853973347 / 20), Vb = std::pow(Vh, 0.4996667741545416);
  double Q = 0.7071752369554196, a0 = 1 + K / Q + K * K;
  Biquad shelf{(Vh + Vb * K / Q + K * K) / a0, 2 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
               2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0};
  K = std::tan(pi * 38.13547087602444 / rate), Q = 0.5003270373238773, a0 = 1 + K / Q + K * K;
  Biquad high{1, -2, 1, 2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0};
  std::vector<double> w(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) w[i] = high.run(shelf.run(samples[i]));
  size_t block = static_cast<size_t>(0.4 * rate), hop = block / 4;
  std::vector<double> z;
  for (size_t s = 0; s + block <= w.size(); s += hop) {
    double e = 0;
    for (size_t i = s; i < s + block; ++i) e += w[i] * w[i];
    z.push_back(e / block);
  }
  if (z.empty()) {  // shorter than a block: the whole sound is one block
    double e = 0;
    for (double v : w) e += v * v;
    if (!w.empty()) z.push_back(e / w.size());
  }
  auto lk = [](double e) { return -0.691 + 10 * std::log10(std::max(e, 1e-20)); };
  auto gatedMean = [&](double gate) {
    double sum = 0;
    int n = 0;
    for (double e : z)
      if (lk(e) > gate) sum += e, ++n;
    return n ? sum / n : 0.0;
  };
  double abs = gatedMean(-70);
  if (abs <= 0) return -200;
  double rel = gatedMean(lk(abs) - 10);
  return rel > 0 ? lk(rel) : -200;
}

SoundStats measureSound(const std::string& path) {
  SoundStats st;
  if (!openMixer(st.error)) return st;
  static std::mutex decoding;  // the mixer's decoders share state
  std::unique_lock<std::mutex> hold(decoding);
  Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
  hold.unlock();
  if (!chunk) {
    st.error = Mix_GetError();
    return st;
  }
  const auto* pcm = reinterpret_cast<const int16_t*>(chunk->abuf);
  size_t n = chunk->alen / 2;
  st.samples.resize(n);
  double peak = 0;
  for (size_t i = 0; i < n; ++i) {
    st.samples[i] = pcm[i] / 32768.0f;
    peak = std::max(peak, std::fabs(static_cast<double>(st.samples[i])));
  }
  Mix_FreeChunk(chunk);
  st.ok = true;
  st.rate = kRate;
  st.seconds = static_cast<double>(n) / kRate;
  st.peakDb = peak > 0 ? 20 * std::log10(peak) : -200;
  st.lufs = loudness(st.samples, kRate);
  return st;
}

std::string soundClass(const Entry& e) {
  if (e.music) return "music";
  if (e.option("voice") == "1" || e.name.find("voice") != std::string::npos) return "voice";
  return "effect";
}

double loudnessTarget(const std::string& c) { return c == "music" ? -20 : -19; }

}  // namespace mzo::assets
