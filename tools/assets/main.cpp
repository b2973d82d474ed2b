// mzo-assets: generates the art and sound named in the catalogue, and reports names the
// sources use that the catalogue lacks.
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/catalogue.h"
#include "assets/gallery.h"
#include "assets/generator.h"
#include "assets/source_scan.h"

namespace fs = std::filesystem;
using namespace mzo::assets;

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so.1\n"; }
#endif

#if defined(__SANITIZE_THREAD__)
// The SVG renderer's libraries are not instrumented and synchronise through futexes the thread
// checker cannot see (pango even starts its own thread to load fontconfig): what happens
// inside them is theirs to answer for.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so.1\nrace:libpangoft2-1.0.so.0\nrace:libpango-1.0.so.0\nrace:libpangocairo-1.0.so.0\n"
         "race:libglib-2.0.so.0\nrace:libgobject-2.0.so.0\nrace:librsvg-2.so.2\nrace:libcairo.so.2\nrace:libpixman-1.so.0\n"
         "deadlock:libxml2.so.2\ndeadlock:libgobject-2.0.so.0\n";
}
#endif

namespace {

const char* const kUsage =
    "Usage: mzo-assets [options]\n"
    "Generates the pictures, sprite sheets, bitmap fonts, particle files,\n"
    "skeletal animations and sounds listed in the catalogue.\n"
    "\n"
    "  --catalogue DIR   folder of *.cat files (default: assets/catalogue)\n"
    "  --out DIR         output folder (default: build/assets)\n"
    "  --sources DIR     check that every asset name used under DIR is catalogued\n"
    "  --data DIR        folder of authored data files; their names are not art\n"
    "  --check-only      check the sources, generate nothing\n"
    "  --strict          exit with status 1 when a used name is not catalogued\n"
    "  --gallery DIR     write DIR/index.html: contact sheets of the generated pictures, the sounds\n"
    "  --list            print the catalogued names and exit\n"
    "  --stamp FILE      touch FILE after success\n"
    "  --depfile FILE    write the files the check read, as a Makefile rule for the stamp\n"
    "  --art DIR         folder of the SVG templates and tables (default: assets/art)\n"
    "  --music DIR       folder of the music scores (default: assets/music)\n"
    "  --font FILE       TrueType font (default: DejaVuSans.ttf)\n"
    "  --lame PROGRAM    mp3 encoder (default: lame)\n"
    "  -j N              worker threads (default: one per core)\n"
    "  --force           regenerate everything, ignoring the cache\n"
    "  --names           print each picture's file name on it (debugging)\n"
    "  -q, --quiet       no progress line\n"
    "  -h, --help        this text\n"
    "\n"
    "Exit status: 0 success, 1 catalogue or generation errors (or missing names with --strict),\n"
    "2 bad command line.\n";

// The running program's own bytes go through a 64-bit xor-and-multiply hash, where wraparound is
// intended, and the result reads "hash:size". The id is handed to generate() as generatorId, so a
// rebuilt program with different bytes presents itself under a different id.
std::string executableId() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return std::to_string(h) + ":" + std::to_string(bytes.size());
}

// Takes bare file names directly inside the folder, without descending into subfolders. An empty
// argument or a folder that cannot be opened gives an empty list, so the check then has no data
// files to excuse.
std::vector<std::string> dataFileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  if (folder.empty()) return names;
  for (const auto& f : fs::directory_iterator(folder, ec)) {
    std::error_code fe;
    if (f.is_regular_file(fe)) names.push_back(f.path().filename().string());
  }
  return names;
}

std::string escapeDep(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

// Rewriting the contents moves the file's modification time forward, which is what make compares.
// A path that cannot be opened leaves the stream failed, and that comes back as false.
bool touch(const std::string& path) {
  std::ofstream out(path, std::ios::trunc);
  out << "done\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string catalogueDir = "assets/catalogue", outDir = "build/assets", sourcesDir, dataDir, stamp, depfile, gallery;
  GeneratorOptions options;
  bool checkOnly = false, strict = false, list = false, quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& target) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "mzo-assets: %s needs a value\n%s", a.c_str(), kUsage);
        std::exit(2);
      }
      target = argv[++i];
    };
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--catalogue") value(catalogueDir);
    else if (a == "--out") value(outDir);
    else if (a == "--sources") value(sourcesDir);
    else if (a == "--data") value(dataDir);
    else if (a == "--stamp") value(stamp);
    else if (a == "--depfile") value(depfile);
    else if (a == "--font") value(options.fontPath), options.boldFontPath.clear();
    else if (a == "--lame") value(options.lame);
    else if (a == "--art") value(options.artDir);
    else if (a == "--music") value(options.musicDir);
    else if (a == "--gallery") value(gallery);
    else if (a == "-j") {
      std::string n;
      value(n);
      options.jobs = std::atoi(n.c_str());
    } else if (a == "--check-only") checkOnly = true;
    else if (a == "--strict") strict = true;
    else if (a == "--list") list = true;
    else if (a == "--force") options.force = true;
    else if (a == "--names") options.names = true;
    else if (a == "-q" || a == "--quiet") quiet = true;
    else {
      std::fprintf(stderr, "mzo-assets: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }

  Catalogue catalogue = loadCatalogue(catalogueDir);
  int status = 0;
  for (const auto& e : catalogue.errors) std::fprintf(stderr, "mzo-assets: error: %s\n", e.c_str());
  if (!catalogue.errors.empty()) status = 1;
  if (list) {
    for (const auto& n : catalogue.knownNames()) std::printf("%s\n", n.c_str());
    return status;
  }

  if (!sourcesDir.empty()) {
    std::vector<std::string> read;
    auto refs = scanTree(sourcesDir, &read);
    auto missing = missingReferences(refs, catalogue.knownNames(), catalogue.ignored, dataFileNames(dataDir));
    for (const auto& r : missing)
      std::fprintf(stderr, "mzo-assets: warning: %s: \"%s\" is used but not in the asset catalogue\n", r.where.c_str(),
                   r.name.c_str());
    if (!missing.empty() && strict) status = 1;
    if (!depfile.empty() && !stamp.empty()) {
      // Folders are listed too, so a new source file re-runs the check.
      std::ostringstream dep;
      dep << escapeDep(stamp) << ":";
      std::vector<std::string> deps = read;
      std::error_code ec;
      deps.push_back(fs::absolute(sourcesDir, ec).string());
      for (auto it = fs::recursive_directory_iterator(sourcesDir, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec)) {
        std::error_code de;
        if (it->is_directory(de)) deps.push_back(it->path().string());
      }
      for (const auto& d : deps) dep << " \\\n  " << escapeDep(fs::absolute(d, ec).string());
      dep << "\n";
      std::ofstream(depfile) << dep.str();
    }
  }

  if (!checkOnly) {
    SDL_SetMainReady();
    options.outDir = outDir;
    options.generatorId = executableId();
    options.progress = !quiet && isatty(STDERR_FILENO);
    auto start = std::chrono::steady_clock::now();
    GeneratorReport report = generate(catalogue, options);
    for (const auto& e : report.errors) std::fprintf(stderr, "mzo-assets: error: %s\n", e.c_str());
    if (!report.errors.empty()) status = 1;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!quiet)
      std::fprintf(stderr, "mzo-assets: %d generated, %d up to date, %d removed in %.2f s -> %s\n", report.generated,
                   report.cached, report.removed, seconds, outDir.c_str());
  }
  if (!gallery.empty()) {
    std::string error;
    if (!writeGallery(catalogue, outDir, gallery, error)) {
      std::fprintf(stderr, "mzo-assets: %s\n", error.c_str());
      status = 1;
    } else if (!quiet) {
      std::fprintf(stderr, "mzo-assets: gallery in %s/index.html\n", gallery.c_str());
    }
  }
  if (status == 0 && !stamp.empty() && !touch(stamp)) {
    std::fprintf(stderr, "mzo-assets: cannot write %s\n", stamp.c_str());
    status = 1;
  }
  return status;
}
