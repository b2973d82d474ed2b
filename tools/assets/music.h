#pragma once
// Music from a score of our own (assets/music/*.score) through a MIDI file and fluidsynth with
// the General MIDI sound font.
#include <string>
#include <vector>

namespace mzo::assets {

struct Note {
  int channel = 0;
  int key = 60;
  int velocity = 90;
  double start = 0, length = 0;  // beats
};
struct Score {
  double tempo = 120;  // beats per minute
  int beats = 4;       // per bar
  std::vector<std::pair<int, int>> programs;  // channel, General MIDI program
  std::vector<std::pair<int, int>> volumes;   // channel, 0 … 127
  std::vector<Note> notes;
};

// Reads the score format (see assets/music/README.md); false with "file:line: why".
bool parseScore(const std::string& text, const std::string& name, Score& out, std::string& error);
// A type-0 standard MIDI file of the score; the file ends tailSeconds after `seconds`.
std::string midiFile(const Score& score, double seconds, double tailSeconds);

// Renders the score to mono samples at 22,050 Hz, `seconds` long. A loop keeps what rings past
// its end (the reverb and the last notes' release) folded into its start, so that it joins
// itself; a one-shot fades out over its last half second. work: a path prefix for the files.
bool renderScore(const std::string& scorePath, double seconds, bool loop, const std::string& work,
                 std::vector<float>& out, std::string& error);

}  // namespace mzo::assets
