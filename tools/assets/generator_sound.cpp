// Sounds: effects synthesised here from a recipe chosen by the sound's name, spoken words
// through espeak-ng, music rendered by fluidsynth from a score of assets/music (music.cpp).
// Every sound is levelled to its class's loudness, kept under −1 dBFS, and encoded with lame.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "assets/generator_detail.h"
#include "assets/music.h"
#include "assets/sound_check.h"

extern char** environ;

namespace mzo::assets::detail {

namespace {

constexpr int kRate = 22050;
using Buffer = std::vector<float>;

// --- a small synthesiser -----------------------------------------------------------------

struct Synth {
  Buffer out;
  std::mt19937 rng;
  explicit Synth(double seconds, uint32_t seed) : out(static_cast<size_t>(seconds * kRate)), rng(seed) {}
  double noise() { return std::uniform_real_distribution<double>(-1, 1)(rng); }
  size_t at(double t) const { return static_cast<size_t>(std::max(0.0, t) * kRate); }

  // A tone from t0: frequency gliding f0 → f1, exponential decay (seconds to −60 dB), a few
  // partials (ratio, level) for colour, a short attack.
  void tone(double t0, double length, double f0, double f1, double level, double decay,
            std::initializer_list<std::pair<double, double>> partials = {{1, 1}}, double attack = 0.004) {
    size_t s = at(t0), n = at(length);
    double phase[8] = {0};
    for (size_t i = 0; i < n && s + i < out.size(); ++i) {
      double t = static_cast<double>(i) / kRate;
      double f = f0 + (f1 - f0) * (t / length);
      double env = std::min(1.0, t / attack) * std::exp(-6.9 * t / decay) * std::min(1.0, (length - t) / 0.01);
      double v = 0;
      int k = 0;
      for (auto [ratio, amp] : partials) {
        phase[k] += 2 * M_PI * f * ratio / kRate;
        v += amp * std::sin(phase[k]);
        if (++k == 8) break;
      }
      out[s + i] += static_cast<float>(level * env * v);
    }
  }
  // Noise through a one-pole low pass (cutoff glide) and high pass: bursts, whooshes, clicks.
  void hiss(double t0, double length, double cut0, double cut1, double level, double attackShare, double high = 60) {
    size_t s = at(t0), n = at(length);
    double lp = 0, hpPrev = 0, hpOut = 0;
    double a = std::exp(-2 * M_PI * high / kRate);
    for (size_t i = 0; i < n && s + i < out.size(); ++i) {
      double t = static_cast<double>(i) / length / kRate;
      double cut = cut0 + (cut1 - cut0) * t;
      double k = 1 - std::exp(-2 * M_PI * cut / kRate);
      lp += k * (noise() - lp);
      hpOut = a * (hpOut + lp - hpPrev), hpPrev = lp;
      double env = t < attackShare ? t / attackShare : std::pow((1 - t) / (1 - attackShare), 2);
      out[s + i] += static_cast<float>(level * env * hpOut * 3);
    }
  }
  void click(double t0, double level) { hiss(t0, 0.012, 6000, 2000, level, 0.05, 800); }
  void clink(double t0, double level, double pitch) {
    tone(t0, 0.35, pitch, pitch, level, 0.3, {{1, 1}, {2.76, 0.5}, {5.4, 0.25}, {8.9, 0.12}}, 0.001);
    click(t0, level * 0.6);
  }
  void thump(double t0, double level) { tone(t0, 0.18, 140, 50, level, 0.16, {{1, 1}, {2, 0.2}}, 0.002); }
  void chime(double t0, double f, double level, double length = 0.8) {
    tone(t0, length, f, f, level, length * 0.8, {{1, 1}, {2, 0.35}, {3, 0.15}, {4.2, 0.08}}, 0.002);
  }
  // A brassy note: odd and even harmonics falling off, a little vibrato by the glide.
  void brass(double t0, double length, double f, double level) {
    tone(t0, length, f, f * 1.003, level, length * 2.5, {{1, 1}, {2, 0.6}, {3, 0.45}, {4, 0.3}, {5, 0.2}, {6, 0.12}}, 0.02);
  }
};

double midiHz(int n) { return 440.0 * std::pow(2.0, (n - 69) / 12.0); }

// Effects by the moment they stand for; the name picks the recipe.
Buffer effect(const std::string& name, double seconds) {
  Synth s(seconds, static_cast<uint32_t>(fnv(name)));
  auto has = [&](const char* w) { return name.find(w) != std::string::npos; };
  double L = seconds;
  if (name == "button" || name == "demo_click") {
    s.click(0, 0.8), s.tone(0.0, 0.06, 1500, 900, 0.4, 0.05);
  } else if (has("coins_get") || name == "sp_coins") {
    // Coin clinks that grow with the amount: more coins, longer shower.
    int coins = has("short") ? 4 : has("mid") ? 9 : has("long") ? 18 : 7;
    for (int i = 0; i < coins; ++i) {
      double t = (L - 0.4) * i / std::max(1, coins - 1) * (0.85 + 0.15 * s.noise());
      s.clink(std::max(0.0, t), 0.35, 2400 + 900 * ((i * 7) % 5) / 4.0);
    }
  } else if (has("buy") || name == "no_money") {
    if (name == "no_money") {
      s.tone(0, 0.18, 220, 200, 0.5, 0.5, {{1, 1}, {3, 0.3}, {5, 0.15}}), s.tone(0.2, L - 0.2, 180, 150, 0.5, 0.6, {{1, 1}, {3, 0.3}, {5, 0.15}});
    } else {
      s.clink(0, 0.45, 2600), s.clink(0.09, 0.4, 3300);
      if (has("gems")) s.chime(0.16, 1568, 0.25, L - 0.16);
    }
  } else if (name == "get_gems") {
    for (int i = 0; i < 5; ++i) s.chime(i * L / 7, midiHz(84 + i * 3 + (i > 2)), 0.25, L - i * L / 7);
  } else if (name == "get_star" || name == "light") {
    for (int i = 0; i < 6; ++i) s.chime(i * 0.05, midiHz(88 + (i % 3) * 4), 0.18, L - i * 0.05);
    s.hiss(0, L, 9000, 4000, 0.05, 0.1, 3000);
  } else if (has("symbol_roll") || has("symbol_drop") || name == "stop_speed") {
    // A reel stop: a thump and a latch click; the specials ring a bell over it.
    s.thump(0, 0.7), s.click(0.005, has("_sp") ? 0.2 : 0.4);
    if (has("_sp")) s.chime(0.01, 1318, 0.45, L - 0.01), s.chime(0.06, 1976, 0.25, L - 0.06);
    if (name == "stop_speed") for (int i = 0; i < 6; ++i) s.click(i * L / 6, 0.4);
  } else if (name == "symbol_bomb" || name == "kill" || has("fw")) {
    if (has("fw")) s.tone(0, 0.25, 1800, 3000, 0.12, 0.4, {{1, 1}});
    double t = has("fw") ? 0.2 : 0;
    s.thump(t, 0.8), s.hiss(t, L - t, 5000, 300, 0.8, 0.02);
    if (name == "fw_total") s.hiss(t + 0.1, L - t - 0.1, 8000, 1000, 0.3, 0.05, 2000);
  } else if (name == "dialog_dismiss" || has("mission") || name == "bonus_splash") {
    // Whooshes: noise swept up (in) or down (away).
    bool away = has("dismiss");
    s.hiss(0, L, away ? 4000 : 300, away ? 300 : 4000, 0.7, away ? 0.2 : 0.7, 150);
    if (name == "mission_go" || name == "bonus_splash") s.chime(L * 0.6, 1046, 0.25, L * 0.4);
  } else if (name == "active_auto" || name == "sp_roll" || name == "sb_roll" || name == "symbol_roll") {
    int n = static_cast<int>(L / 0.05);
    for (int i = 0; i < n; ++i) s.click(i * 0.05, 0.5), s.tone(i * 0.05, 0.03, 900 + 200 * (i % 3), 700, 0.2, 0.03);
  } else if (has("spin2") || has("spin4") || has("spin9") || has("spin10") || name == "spin_win") {
    // A roll-down spin starts: a rising whoosh and the reels' rattle, with a machine's own pitch.
    int base = has("spin2") ? 60 : has("spin4") ? 62 : has("spin9") ? 65 : has("spin10") ? 67 : 72;
    s.hiss(0, L, 400, 3000, 0.4, 0.6, 200);
    for (int i = 0; i < static_cast<int>(L / 0.06); ++i) s.click(i * 0.06, 0.35);
    for (int i = 0; i < 3; ++i) s.chime(L * 0.2 + i * 0.09, midiHz(base + 12 + i * 4), 0.18, L * 0.6);
  } else if (name == "fiveofkind" || name == "levelup" || has("win") || name == "freespin" || name == "demo_music") {
    // Fanfares: a level up climbs a scale, a five of a kind and a win sound a major arpeggio.
    std::vector<int> notes = name == "levelup" ? std::vector<int>{60, 62, 64, 65, 67, 69, 71, 72}
                             : name == "freespin" ? std::vector<int>{67, 71, 74, 79, 83}
                             : name == "fiveofkind" ? std::vector<int>{60, 64, 67, 72, 67, 72, 76}
                                                    : std::vector<int>{60, 64, 67, 72};
    double step = std::min(0.14, (L * 0.55) / notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
      double t = i * step;
      bool last = i + 1 == notes.size();
      s.brass(t, last ? L - t : step * 1.6, midiHz(notes[i]), 0.22);
      if (last) s.brass(t, L - t, midiHz(notes[i] - 12), 0.16), s.brass(t, L - t, midiHz(notes[i] + 4), 0.12);
    }
    if (name != "levelup") for (int i = 0; i < 5; ++i) s.clink(L * 0.3 + i * 0.07, 0.12, 3000 + i * 300);
  } else {
    s.chime(0, 880, 0.4, L);
  }
  return std::move(s.out);
}

// --- levelling ---------------------------------------------------------------------------

// Loudness to the class target under a soft knee that keeps peaks under −3 dBFS before
// encoding (the encoder's ringing adds up to a decibel or two on clicks). The knee takes some
// loudness off a percussive sound, so the gain is refined a few times.
void level(Buffer& x, double target) {
  if (loudness(x, kRate) < -150) return;
  const float knee = 0.5f, ceiling = 0.7f;
  Buffer y;
  double gainDb = target - loudness(x, kRate);
  for (int round = 0; round < 4; ++round) {
    float gain = static_cast<float>(std::pow(10.0, gainDb / 20));
    y = x;
    for (auto& v : y) {
      float s = v * gain, a = std::fabs(s);
      if (a > knee) a = knee + (ceiling - knee) * std::tanh((a - knee) / (ceiling - knee));
      v = std::copysign(a, s);
    }
    double miss = target - loudness(y, kRate);
    if (std::fabs(miss) < 0.3) break;
    gainDb += miss;
  }
  x = std::move(y);
}

bool writeWav(const fs::path& path, const Buffer& x, std::string& error) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  uint32_t bytes = static_cast<uint32_t>(x.size() * 2);
  out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(kRate), u32(kRate * 2), u16(2),
      u16(16), out.write("data", 4), u32(bytes);
  for (float v : x) {
    auto s = static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767));
    out.write(reinterpret_cast<const char*>(&s), 2);
  }
  if (!out) return error = "cannot write " + path.string(), false;
  return true;
}

}  // namespace

bool runProgram(const std::vector<std::string>& args, std::string& error) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return error = "cannot run " + args[0] + " (scripts/setup installs it)", false;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return error = args[0] + " failed", false;
  return true;
}

bool readWav(const fs::path& path, std::vector<float>& mono, int& rate, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return error = "not a WAV file: " + path.string(), false;
  size_t p = 12;
  int channels = 1, bits = 16;
  while (p + 8 <= bytes.size()) {
    std::string id = bytes.substr(p, 4);
    uint32_t size = 0;
    std::copy_n(bytes.data() + p + 4, 4, reinterpret_cast<char*>(&size));
    if (id == "fmt " && p + 24 <= bytes.size()) {
      uint16_t ch = 0, bps = 0;
      uint32_t r = 0;
      std::copy_n(bytes.data() + p + 10, 2, reinterpret_cast<char*>(&ch));
      std::copy_n(bytes.data() + p + 12, 4, reinterpret_cast<char*>(&r));
      std::copy_n(bytes.data() + p + 22, 2, reinterpret_cast<char*>(&bps));
      channels = std::max<int>(1, ch), rate = static_cast<int>(r), bits = bps;
    } else if (id == "data") {
      if (bits != 16) return error = "WAV is not 16-bit: " + path.string(), false;
      size_t frames = std::min<size_t>(size, bytes.size() - p - 8) / (2 * channels);
      mono.assign(frames, 0);
      const auto* s = reinterpret_cast<const int16_t*>(bytes.data() + p + 8);
      for (size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += s[i * channels + c];
        mono[i] = sum / channels / 32768.0f;
      }
      return true;
    }
    p += 8 + size + (size & 1);
  }
  return error = "WAV without data: " + path.string(), false;
}

bool Worker::sound(const Entry& e, std::string& error) {
  fs::path mp3 = out_ / "sfx" / (e.name + ".mp3");
  std::error_code ec;
  fs::create_directories(mp3.parent_path(), ec);
  fs::path wav = mp3;
  wav += ".wav";
  Buffer x;
  std::string cls = soundClass(e);
  if (!e.option("score").empty()) {
    if (!renderScore(opts_.musicDir + "/" + e.option("score"), e.seconds, e.option("loop") == "1", wav.string(), x, error))
      return false;
  } else if (!e.option("say").empty()) {
    fs::path spoken = wav;
    spoken += ".say.wav";
    if (!runProgram({"espeak-ng", "-v", "en-us+m3", "-s", "150", "-p", "40", "-w", spoken.string(), e.option("say")}, error)) return false;
    int rate = 0;
    bool ok = readWav(spoken, x, rate, error);
    fs::remove(spoken, ec);
    if (!ok) return false;
    // espeak speaks at 22,050 Hz; pad or cut to the line's length.
    x.resize(static_cast<size_t>(e.seconds * kRate), 0.0f);
  } else {
    x = effect(e.name, e.seconds);
  }
  // Edges: no step at the start or the end of a one-shot (loops join themselves).
  if (e.option("loop") != "1" && !x.empty()) {
    size_t fade = std::min<size_t>(x.size() / 4, kRate / 200);
    for (size_t i = 0; i < fade; ++i) x[x.size() - 1 - i] *= static_cast<float>(i) / fade;
  }
  level(x, loudnessTarget(cls));
  // Encoded, a sharp transient can ring above the level it had: decode as the game does and
  // take the gain down until the peak stays under −1 dBFS with a margin.
  fs::path tmp = mp3;
  tmp += ".tmp";
  for (int attempt = 0;; ++attempt) {
    if (!writeWav(wav, x, error)) return false;
    // From 56 kbit/s on, lame's frames hold its tag with the encoder delay and padding, which
    // the game's decoder trims: the sound then lasts exactly its length and a loop joins.
    bool ok = runProgram({opts_.lame, "--quiet", "-m", "m", "-b", "64", "--resample", "22.05", wav.string(), tmp.string()}, error);
    fs::remove(wav, ec);
    if (!ok) {
      fs::remove(tmp, ec);
      return false;
    }
    SoundStats st = measureSound(tmp.string());
    if (!st.ok) return error = "the encoded sound does not decode: " + st.error, false;
    if (st.peakDb <= -1.5 || attempt == 3) break;
    float down = static_cast<float>(std::pow(10.0, (-1.8 - st.peakDb) / 20));
    for (auto& v : x) v *= down;
  }
  fs::rename(tmp, mp3, ec);
  return !ec || (error = ec.message(), false);
}

}  // namespace mzo::assets::detail
