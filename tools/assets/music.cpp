#include "assets/music.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace mzo::assets {

namespace detail {
bool runProgram(const std::vector<std::string>& args, std::string& error);
bool readWav(const std::filesystem::path& path, std::vector<float>& mono, int& rate, std::string& error);
}  // namespace detail

namespace {

constexpr int kRate = 22050;
const char* const kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// "C4" = 60, "F#5", "Bb3"; drums by letter.
bool keyOf(const std::string& t, bool drums, int& key) {
  if (drums) {
    static const std::map<std::string, int> kit = {{"K", 36}, {"S", 38}, {"H", 42}, {"O", 46}, {"C", 49}, {"R", 51},
                                                   {"T", 45}, {"P", 39}, {"B", 56}, {"W", 54}};
    auto it = kit.find(t);
    if (it == kit.end()) return false;
    key = it->second;
    return true;
  }
  static const int steps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (t.size() < 2) return false;
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
  if (c < 'A' || c > 'G') return false;
  int k = steps[c - 'A'];
  size_t i = 1;
  if (t[i] == '#') ++k, ++i;
  else if (t[i] == 'b') --k, ++i;
  if (i >= t.size()) return false;
  bool neg = t[i] == '-';
  if (neg) ++i;
  if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  int octave = std::stoi(t.substr(i)) * (neg ? -1 : 1);
  key = 12 * (octave + 1) + k;
  return key >= 0 && key <= 127;
}

void varLen(std::string& out, uint32_t v) {
  char buf[5];
  int n = 0;
  buf[n++] = static_cast<char>(v & 0x7F);
  while (v >>= 7) buf[n++] = static_cast<char>((v & 0x7F) | 0x80);
  while (n) out += buf[--n];
}

}  // namespace

bool parseScore(const std::string& text, const std::string& name, Score& score, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  std::map<int, double> cursor;  // beat position per channel
  std::map<int, int> velocity;
  auto fail = [&](const std::string& why) { return error = name + ":" + std::to_string(number) + ": " + why, false; };
  while (std::getline(in, line)) {
    ++number;
    // "#" opens a comment at the start of a word; inside a note it is a sharp.
    for (size_t i = 0; i < line.size(); ++i)
      if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
        line.resize(i);
        break;
      }
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (first == "tempo") {
      if (!(words >> score.tempo) || score.tempo < 20 || score.tempo > 400) return fail("tempo needs 20 … 400");
    } else if (first == "beats") {
      if (!(words >> score.beats) || score.beats < 1 || score.beats > 16) return fail("beats needs 1 … 16");
    } else if (first == "channel") {
      int ch = -1, value = 0;
      std::string key;
      if (!(words >> ch) || ch < 0 || ch > 15) return fail("channel needs 0 … 15");
      while (words >> key) {
        if (key == "drums") continue;
        if (!(words >> value) || value < 0 || value > 127) return fail(key + " needs 0 … 127");
        if (key == "program") score.programs.emplace_back(ch, value);
        else if (key == "volume") score.volumes.emplace_back(ch, value);
        else if (key == "velocity") velocity[ch] = value;
        else return fail("unknown channel setting " + key);
      }
    } else if (first.back() == ':') {
      int ch = std::atoi(first.c_str());
      if (ch < 0 || ch > 15 || !std::isdigit(static_cast<unsigned char>(first[0]))) return fail("a part starts with its channel: \"0:\"");
      std::string rest;
      std::getline(words, rest);
      int repeat = 1;
      auto x = rest.rfind(" x");
      if (x != std::string::npos && x + 2 < rest.size() && std::isdigit(static_cast<unsigned char>(rest[x + 2]))) {
        repeat = std::atoi(rest.c_str() + x + 2);
        rest.resize(x);
      }
      std::vector<std::string> bars;
      std::string bar;
      for (char c : rest) {
        if (c == '|') {
          if (bar.find_first_not_of(" \t") != std::string::npos) bars.push_back(bar);
          bar.clear();
        } else {
          bar += c;
        }
      }
      if (bar.find_first_not_of(" \t") != std::string::npos) bars.push_back(bar);
      if (bars.empty()) return fail("a part needs bars between |");
      bool drums = ch == 9;
      int vel = velocity.count(ch) ? velocity[ch] : 90;
      for (int r = 0; r < std::max(1, std::min(repeat, 64)); ++r) {
        for (const auto& b : bars) {
          std::istringstream tokens(b);
          std::vector<std::string> ts;
          std::string tk;
          while (tokens >> tk) ts.push_back(tk);
          double step = static_cast<double>(score.beats) / ts.size();
          double& at = cursor[ch];
          std::vector<size_t> held;  // notes the "-" token lengthens
          for (const auto& token : ts) {
            if (token == "-") {
              for (size_t i : held) score.notes[i].length += step;
            } else {
              held.clear();
              if (token != ".") {
                std::istringstream chord(token);
                std::string part;
                while (std::getline(chord, part, '+')) {
                  int key = 0;
                  if (!keyOf(part, drums, key)) return fail("unknown note " + part);
                  held.push_back(score.notes.size());
                  score.notes.push_back(Note{ch, key, vel, at, step});
                }
              }
            }
            at += step;
          }
        }
      }
    } else {
      return fail("unknown word " + first);
    }
  }
  if (score.notes.empty()) return error = name + ": no notes", false;
  return true;
}

std::string midiFile(const Score& score, double seconds, double tailSeconds) {
  const int ppq = 480;
  struct Event {
    long tick;
    int order;  // note-offs before note-ons at one tick
    std::string bytes;
  };
  std::vector<Event> events;
  uint32_t usPerBeat = static_cast<uint32_t>(60000000.0 / score.tempo);
  events.push_back({0, 0, std::string("\xFF\x51\x03", 3) + static_cast<char>(usPerBeat >> 16) + static_cast<char>((usPerBeat >> 8) & 255) +
                              static_cast<char>(usPerBeat & 255)});
  for (auto [ch, program] : score.programs)
    if (ch != 9) events.push_back({0, 1, std::string(1, static_cast<char>(0xC0 | ch)) + static_cast<char>(program)});
  for (auto [ch, volume] : score.volumes) events.push_back({0, 1, std::string(1, static_cast<char>(0xB0 | ch)) + '\x07' + static_cast<char>(volume)});
  const double beatsLimit = seconds * score.tempo / 60;
  for (const auto& n : score.notes) {
    if (n.start >= beatsLimit) continue;
    long on = std::lround(n.start * ppq), off = std::lround(std::min(n.start + n.length, beatsLimit) * ppq) - 1;
    events.push_back({on, 2, std::string(1, static_cast<char>(0x90 | n.channel)) + static_cast<char>(n.key) + static_cast<char>(n.velocity)});
    events.push_back({std::max(on, off), 0, std::string(1, static_cast<char>(0x80 | n.channel)) + static_cast<char>(n.key) + '\0'});
  }
  long end = std::lround((seconds + tailSeconds) * score.tempo / 60 * ppq);
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
  std::string track;
  long last = 0;
  for (const auto& e : events) {
    varLen(track, static_cast<uint32_t>(e.tick - last));
    track += e.bytes;
    last = e.tick;
  }
  varLen(track, static_cast<uint32_t>(std::max(0L, end - last)));
  track += std::string("\xFF\x2F\x00", 3);
  auto be32 = [](uint32_t v) { return std::string{static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 255), static_cast<char>((v >> 8) & 255), static_cast<char>(v & 255)}; };
  return std::string("MThd", 4) + be32(6) + std::string("\x00\x00\x00\x01", 4) + static_cast<char>(ppq >> 8) + static_cast<char>(ppq & 255) +
         "MTrk" + be32(static_cast<uint32_t>(track.size())) + track;
}

bool renderScore(const std::string& scorePath, double seconds, bool loop, const std::string& work, std::vector<float>& out,
                 std::string& error) {
  std::ifstream in(scorePath, std::ios::binary);
  if (!in) return error = "cannot read the score " + scorePath, false;
  std::stringstream text;
  text << in.rdbuf();
  Score score;
  if (!parseScore(text.str(), std::filesystem::path(scorePath).filename().string(), score, error)) return false;
  const double tail = loop ? 3.0 : 0.5;
  std::string mid = work + ".mid", wav = work + ".fs.wav";
  {
    std::ofstream f(mid, std::ios::binary);
    f << midiFile(score, seconds, tail);
    if (!f) return error = "cannot write " + mid, false;
  }
  bool ok = detail::runProgram({"fluidsynth", "-n", "-i", "-q", "-F", wav, "-r", std::to_string(kRate), "-g", "0.5", "-o",
                                "synth.reverb.active=1", "-o", "synth.chorus.active=0", kSoundFont, mid},
                               error);
  std::error_code ec;
  std::filesystem::remove(mid, ec);
  int rate = 0;
  std::vector<float> x;
  if (ok) ok = detail::readWav(wav, x, rate, error);
  std::filesystem::remove(wav, ec);
  if (!ok) return false;
  if (rate != kRate) return error = "fluidsynth rendered at " + std::to_string(rate) + " Hz", false;
  size_t n = static_cast<size_t>(std::lround(seconds * kRate));
  x.resize(std::max(x.size(), n), 0.0f);
  if (loop) {
    // What rings past the end sounds again over the start, as when the loop plays on.
    for (size_t i = n; i < x.size(); ++i) x[(i - n) % n] += x[i];
  } else {
    size_t fade = std::min<size_t>(n, kRate / 2);
    for (size_t i = 0; i < fade; ++i) x[n - 1 - i] *= static_cast<float>(i) / fade;
  }
  x.resize(n);
  out = std::move(x);
  return true;
}

}  // namespace mzo::assets
