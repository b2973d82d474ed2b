/*
 * Synthesises a short mono tone, writes it to a temporary WAV file and runs the lame encoder to
 * turn it into an MP3. The encoder's result gets its final name only after a successful exit, so a
 * failed run leaves an earlier MP3 alone.
 */
#include "assets/generator_detail.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace mzo::assets::detail {

bool Worker::sound(const Entry& e, std::string& error) {
  const int rate = 22050;
  int count = static_cast<int>(e.seconds * rate);
  uint64_t h = fnv(e.name);
  // The pitch depends only on the name: a remainder of 12 gives 440 Hz, one octave up.
  double base = 220.0 * std::pow(2.0, (h % 36) / 12.0);  // 220 Hz .. 1.7 kHz, semitone steps
  std::vector<int16_t> pcm(count);
  // Music: a four-note arpeggio; effects: one tone with a falling pitch for a click-like feel.
  for (int i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / rate;
    double f = base;
    if (e.music) {
      static const double steps[] = {1.0, 1.25, 1.5, 2.0};
      // Integer division splits the samples into four equal parts, one per step.
      f = base * steps[std::min(3, i * 4 / std::max(1, count))];
    } else {
      // Since the phase is f * t, the heard pitch drops faster than f, to 0.4 of base at the end.
      f = base * (1.0 - 0.3 * t / e.seconds);
    }
    double attack = std::min(1.0, t / 0.01), release = std::min(1.0, (e.seconds - t) / 0.05);
    double env = std::max(0.0, std::min(attack, release));
    double sample = std::sin(2 * M_PI * f * t) * 0.8 + std::sin(4 * M_PI * f * t) * 0.2;
    // The two sines add up to at most 1, so the peak stays near 16383 and fits 16 bits.
    pcm[i] = static_cast<int16_t>(sample * env * 0.5 * 32767);
  }
  fs::path mp3 = out_ / "sfx" / (e.name + ".mp3");
  fs::path wav = mp3;
  wav += ".wav";
  std::error_code ec;
  fs::create_directories(mp3.parent_path(), ec);
  {
    std::ofstream out(wav, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    // The RIFF size leaves out its own first 8 bytes: half a second has 22050 data bytes and
    // stores 22086.
    out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(rate),
        u32(rate * 2), u16(2), u16(16), out.write("data", 4), u32(bytes);
    out.write(reinterpret_cast<const char*>(pcm.data()), bytes);
    if (!out) return error = "cannot write " + wav.string(), false;
  }
  fs::path tmp = mp3;
  tmp += ".tmp";
  std::vector<std::string> args = {opts_.lame, "--quiet", "-m", "m", "-b", "32", wav.string(), tmp.string()};
  std::vector<char*> argv;
  // These pointers lead into args, which must not change until the spawn is done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, opts_.lame.c_str(), nullptr, nullptr, argv.data(), environ);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  // Has to follow waitpid, because lame reads this file while it runs.
  fs::remove(wav, ec);
  if (rc != 0) return error = "cannot run " + opts_.lame + " (install the lame package)", false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fs::remove(tmp, ec);
    return error = opts_.lame + " failed on " + e.name, false;
  }
  fs::rename(tmp, mp3, ec);
  return !ec || (error = ec.message(), false);
}

}  // namespace mzo::assets::detail
