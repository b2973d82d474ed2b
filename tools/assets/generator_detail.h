#pragma once
// What the generator's sources share: file helpers, the picture painter, the plist writer, and
// the worker that turns one catalogue entry into its files (one source per asset kind).
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "assets/generator.h"
#include "assets/raster.h"

namespace mzo::assets::detail {

namespace fs = std::filesystem;

inline const char* const kSets[] = {"hd", "sd"};
inline const float kSetScale[] = {1.0f, 0.5f};

std::string stem(const std::string& name);
std::string withoutExtension(const std::string& name);
std::string folderOf(const std::string& name);
uint64_t fnv(const std::string& text, uint64_t h = 1469598103934665603ull);
std::string hex(uint64_t v);
std::string xmlEscape(const std::string& s);
// Four significant digits, never "-0".
std::string fmt(double v);
// Writes through a temporary name so a reader never sees half a file.
bool writeText(const fs::path& path, const std::string& text);
bool savePicture(const Canvas& c, const fs::path& path);
int scaled(int v, float s);

// names: print the file name over the picture (a debugging aid, off for the game's art).
Canvas drawPicture(const std::string& name, int w, int h, const std::map<std::string, std::string>& options,
                   float scale, bool names = false);
// The catalogue's picture through its SVG (art.h), rendered at the set's size; names prints
// the file name over it for debugging.
bool drawArt(const std::string& name, int w, int h, const std::map<std::string, std::string>& options, float scale,
             const GeneratorOptions& opts, Canvas& out, std::string& error);
// generator_wheel.cpp: shape=wheel (text= the segments' labels from segment 0) and shape=pointer.
Canvas drawWheel(int w, int h, const std::string& text, Color main);
Canvas drawPointer(int w, int h, Color main);

struct Plist {
  std::string body;
  int depth = 1;
  void indent() { body.append(depth * 2, ' '); }
  void key(const std::string& k) { indent(), body += "<key>" + xmlEscape(k) + "</key>\n"; }
  void string(const std::string& k, const std::string& v) {
    key(k), indent(), body += "<string>" + xmlEscape(v) + "</string>\n";
  }
  void integer(const std::string& k, long v) {
    key(k), indent(), body += "<integer>" + std::to_string(v) + "</integer>\n";
  }
  void real(const std::string& k, double v) { key(k), indent(), body += "<real>" + fmt(v) + "</real>\n"; }
  void boolean(const std::string& k, bool v) { key(k), indent(), body += v ? "<true/>\n" : "<false/>\n"; }
  void open(const std::string& k) { key(k), indent(), body += "<dict>\n", ++depth; }
  void close() { --depth, indent(), body += "</dict>\n"; }
  std::string text() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "</dict>\n</plist>\n";
  }
};

std::string rectText(int x, int y, int w, int h);
// The atlas of a sheet: "texture=" names it (next to the plist), else "<sheet>_sheet.png".
std::string sheetTexture(const Entry& sheet);
bool plainFileName(const std::string& name);
std::string fontPage(const std::string& fontName);

class Worker {
 public:
  explicit Worker(const GeneratorOptions& o) : opts_(o), out_(o.outDir) {}
  bool run(const Entry& e, std::string& error);

 private:
  bool picture(const Entry& e, std::string& error);    // generator_picture.cpp
  bool sheet(const Entry& e, std::string& error);      // generator_sheet.cpp
  bool font(const Entry& e, std::string& error);       // generator_font.cpp
  bool trueType(const Entry& e, std::string& error);   // generator_font.cpp
  bool particle(const Entry& e, std::string& error);   // generator_particle.cpp
  bool skeleton(const Entry& e, std::string& error);   // generator_skeleton.cpp
  bool sound(const Entry& e, std::string& error);      // generator_sound.cpp

  const GeneratorOptions& opts_;
  fs::path out_;
};

}  // namespace mzo::assets::detail
