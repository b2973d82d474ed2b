#pragma once
// The art catalogue: one entry per generated asset, read from *.cat files.
#include <map>
#include <string>
#include <vector>

namespace mzo::assets {

enum class Kind { Picture, Sheet, Font, Particle, Skeleton, Sound, TrueType };

struct Frame {
  std::string name;
  int width = 0;
  int height = 0;
  bool rotated = false;  // stored in the atlas a quarter turn clockwise
  std::map<std::string, std::string> options;
};

struct Entry {
  Kind kind = Kind::Picture;
  std::string name;  // as the game names it: "s1-1.png", "title_btns.plist", "sfx/button" -> "button"
  int width = 0;     // pictures, skeletons
  int height = 0;
  int size = 0;       // font pixel size
  double seconds = 0;  // sounds
  bool music = false;
  std::string preset;  // particles
  std::vector<Frame> frames;  // sheets
  std::map<std::string, std::string> options;
  std::string origin;  // "file.cat:12", for messages

  std::string option(const std::string& key, const std::string& fallback = "") const;
  // A stable text of everything that decides the output; changes when the entry changes.
  std::string fingerprint() const;
};

struct Catalogue {
  std::vector<Entry> entries;
  std::vector<std::string> ignored;  // glob patterns of literals that are not art
  std::vector<std::string> errors;   // one line per bad catalogue line (the line is skipped)

  // Every name the game may use for a catalogued asset, folder variants included
  // ("button", "sfx/button", "sfx/button.mp3"; "psx/x.plist").
  std::vector<std::string> knownNames() const;
};

// "s{1..3}-{a,b}.png" -> s1-a.png s1-b.png s2-a.png ...; "{00..09}" keeps the width.
std::vector<std::string> expandBraces(const std::string& text);

// Parses the text of one catalogue file into cat; bad lines are reported in cat.errors.
void parseCatalogue(const std::string& text, const std::string& fileName, Catalogue& cat);
// Reads every *.cat file of a folder in name order.
Catalogue loadCatalogue(const std::string& folder);

const char* kindName(Kind kind);

}  // namespace mzo::assets
