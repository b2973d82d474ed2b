#include "assets/generator.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "assets/art.h"
#include "assets/generator_detail.h"
#include "assets/sound_check.h"

namespace mzo::assets {

namespace detail {

bool Worker::run(const Entry& e, std::string& error) {
  switch (e.kind) {
    case Kind::Picture: return picture(e, error);
    case Kind::Sheet: return sheet(e, error);
    case Kind::Font: return font(e, error);
    case Kind::Particle: return particle(e, error);
    case Kind::Skeleton: return skeleton(e, error);
    case Kind::Sound: return sound(e, error);
    case Kind::TrueType: return trueType(e, error);
  }
  return false;
}

}  // namespace detail

using namespace detail;

namespace {

const char* const kCacheFile = ".mzo-assets.cache";

// entry points into the caller's catalogue, which has to stay unchanged until the threads are
// joined.
struct Job {
  size_t index;  // place in the catalogue, for reporting in catalogue order
  const Entry* entry;
  std::string key;
  std::string hash;
};

std::string entryKey(const Entry& e) { return std::string(kindName(e.kind)) + ":" + e.name; }

std::map<std::string, std::string> readCache(const fs::path& file) {
  std::map<std::string, std::string> cache;
  std::ifstream in(file);
  // Each line is a hash, a blank and a key. A file that can't be opened gives an empty map, so
  // everything is generated.
  std::string hash, key;
  while (in >> hash >> key) cache[key] = hash;
  return cache;
}

}  // namespace

// Starts from a width that could hold the total area and doubles it until the shelves fit. Two
// 100x50 items with padding 1 need 10302 pixels and a width of 102, so 128 is tried; the second
// item wraps to y = 52, 103 rows are used and the page is 128x128.
void pack(std::vector<PackItem>& items, int padding, int& pageW, int& pageH) {
  long area = 0;
  int widest = 1;
  for (const auto& it : items) {
    area += static_cast<long>(it.w + padding) * (it.h + padding);
    widest = std::max(widest, it.w + 2 * padding);
  }
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Tall items first, so a shelf wastes little height. The stable sort keeps equal heights in
  // input order and the layout repeatable.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return items[a].h > items[b].h; });
  for (pageW = 64; pageW < widest || static_cast<long>(pageW) * pageW < area; pageW *= 2) {
  }
  for (;; pageW *= 2) {
    int x = padding, y = padding, shelf = 0;
    for (size_t i : order) {
      if (x + items[i].w + padding > pageW) x = padding, y += shelf + padding, shelf = 0;
      items[i].x = x, items[i].y = y;
      x += items[i].w + padding;
      shelf = std::max(shelf, items[i].h);
    }
    int used = y + shelf + padding;
    // From a width of 4096 on, the page stops widening and the height takes whatever is left.
    if (used <= pageW || pageW >= 4096) {
      for (pageH = 1; pageH < used; pageH *= 2) {
      }
      return;
    }
  }
}

std::vector<std::string> outputsOf(const Entry& e) {
  std::vector<std::string> out;
  switch (e.kind) {
    case Kind::Picture:
      for (const char* s : kSets) out.push_back(std::string(s) + "/" + e.name);
      break;
    case Kind::Sheet:
      for (const char* s : kSets) out.push_back(std::string(s) + "/" + e.name), out.push_back(std::string(s) + "/" + sheetTexture(e));
      break;
    case Kind::Font:
      for (const char* s : kSets) out.push_back(std::string(s) + "/" + e.name), out.push_back(std::string(s) + "/" + fontPage(e.name));
      break;
    case Kind::Particle:
      out.push_back("psx/" + e.name);
      out.push_back("psx/" + folderOf(e.name) + e.option("texture", stem(e.name) + ".png"));
      break;
    case Kind::Skeleton:
      for (const char* s : kSets)
        for (const char* ext : {".json", ".atlas", ".png"}) out.push_back(std::string(s) + "/" + e.name + ext);
      break;
    case Kind::Sound:
      out.push_back("sfx/" + e.name + ".mp3");
      break;
    case Kind::TrueType:
      out.push_back(e.name);
      break;
  }
  return out;
}

GeneratorReport generate(const Catalogue& catalogue, const GeneratorOptions& options) {
  GeneratorReport report;
  fs::path out(options.outDir);
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) {
    report.errors.push_back("cannot create " + options.outDir + ": " + ec.message());
    return report;
  }
  if (!fontsInit(options.fontPath, options.boldFontPath)) {
    report.errors.push_back("cannot open the font " + options.fontPath);
    return report;
  }
  auto cache = options.force ? std::map<std::string, std::string>{} : readCache(out / kCacheFile);
  auto oldCache = readCache(out / kCacheFile);

  // An entry's key covers the art sources it reads: editing one template redraws its family only.
  auto sourcesText = [&](const Entry& e) {
    std::string text;
    auto add = [&](const std::string& name, int w, int h, const art::Options& o) {
      for (const auto& f : art::sourcesOf(name, w, h, o)) {
        std::string ignored;
        text += "\n" + f + "\n" + art::source(options.artDir, f, ignored);
      }
    };
    if (e.kind == Kind::Picture) add(e.name, e.width, e.height, e.options);
    for (const auto& f : e.frames) add(f.name, f.width, f.height, f.options);
    if (e.kind == Kind::Sound && !e.option("score").empty()) {
      std::ifstream score(options.musicDir + "/" + e.option("score"), std::ios::binary);
      text += "\nscore\n" + std::string((std::istreambuf_iterator<char>(score)), std::istreambuf_iterator<char>());
    }
    return text;
  };
  std::vector<Job> jobs, all;
  for (const auto& e : catalogue.entries) {
    Job j{all.size(), &e, entryKey(e),
          hex(fnv(options.generatorId + (options.names ? "\nnames" : "") + "\n" + e.fingerprint() + sourcesText(e)))};
    all.push_back(j);
    auto it = cache.find(j.key);
    bool present = true;
    for (const auto& o : outputsOf(e)) present = present && fs::exists(out / o, ec);
    if (it != cache.end() && it->second == j.hash && present) {
      ++report.cached;
      continue;
    }
    jobs.push_back(j);
  }
  // Sounds first: each waits on an encoder process, so they overlap with the drawing.
  std::stable_partition(jobs.begin(), jobs.end(), [](const Job& j) { return j.entry->kind == Kind::Sound; });

  if (std::any_of(jobs.begin(), jobs.end(), [](const Job& j) { return j.entry->kind == Kind::Sound; })) {
    std::string why;
    if (!openSoundDecoder(why)) report.errors.push_back("cannot open the sound decoder: " + why);
  }
  std::atomic<size_t> next{0}, done{0};
  std::mutex lock;
  std::set<std::string> failed;
  std::vector<std::pair<size_t, std::string>> errors;
  int threads = options.jobs > 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::max(1, std::min<int>(threads, static_cast<int>(jobs.size())));
  auto work = [&] {
    Worker worker(options);
    for (size_t i; (i = next++) < jobs.size();) {
      std::string error;
      bool ok = false;
      try {
        ok = worker.run(*jobs[i].entry, error);
      } catch (const std::exception& ex) {
        error = ex.what();
      }
      std::lock_guard<std::mutex> g(lock);
      if (!ok) {
        failed.insert(jobs[i].key);
        errors.emplace_back(jobs[i].index, jobs[i].entry->origin + ": " + jobs[i].key + ": " + error);
      }
      size_t n = ++done;
      if (options.progress) {
        std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", n, jobs.size(), jobs[i].entry->name.c_str());
        std::fflush(stderr);
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  if (!jobs.empty()) work();
  for (auto& t : pool) t.join();
  if (options.progress && !jobs.empty()) std::fprintf(stderr, "\r\033[K");
  report.generated = static_cast<int>(jobs.size() - failed.size());
  std::sort(errors.begin(), errors.end());
  for (auto& [index, text] : errors) report.errors.push_back(std::move(text));

  // Outputs of entries that left the catalogue go away with them.
  std::set<std::string> keep;
  for (const auto& j : all)
    for (const auto& o : outputsOf(*j.entry)) keep.insert(o);
  for (const auto& [key, hash] : oldCache) {
    auto colon = key.find(':');
    if (colon == std::string::npos) continue;
    const std::string& cached = key;  // clang 14 cannot capture a structured binding
    if (std::any_of(all.begin(), all.end(), [&](const Job& j) { return j.key == cached; })) continue;
    Entry gone;
    std::string kind = key.substr(0, colon);
    gone.name = key.substr(colon + 1);
    for (Kind k : {Kind::Picture, Kind::Sheet, Kind::Font, Kind::Particle, Kind::Skeleton, Kind::Sound, Kind::TrueType})
      if (kind == kindName(k)) gone.kind = k;
    for (const auto& o : outputsOf(gone)) {
      if (keep.count(o) || o.find("..") != std::string::npos) continue;
      if (fs::remove(out / o, ec)) ++report.removed;
    }
  }

  std::ostringstream text;
  for (const auto& j : all) {
    if (!failed.count(j.key)) text << j.hash << ' ' << j.key << '\n';
  }
  if (!writeText(out / kCacheFile, text.str())) report.errors.push_back("cannot write the cache file");
  fontsQuit();
  return report;
}

}  // namespace mzo::assets

