#include "assets/generator_detail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include <json/value.h>
#include <json/writer.h>

#include "assets/art.h"
#include "assets/svg.h"

namespace mzo::assets::detail {

namespace {
// Four significant digits and no "-0", as the other generated files.
double tidy(double v) { return std::fabs(v) < 1e-9 ? 0.0 : std::stod(fmt(v)); }
}  // namespace

bool Worker::skeleton(const Entry& e, std::string& error) {
  std::string label = e.option("text", opts_.names ? stem(e.name) : std::string());
  Color main = parseColor(e.option("color"), colorFromName(e.name));
  for (int s = 0; s < 2; ++s) {
    float sc = kSetScale[s];
    int w = scaled(e.width, sc), h = scaled(e.height, sc);
    struct Region {
      std::string name;
      Canvas art;
    };
    std::vector<Region> regions;
    auto drawn = [&](const char* region, const std::string& svgText, int pw, int ph) {
      Canvas art(1, 1);
      if (!renderSvg(svgText, pw, ph, art, error)) return false;
      regions.push_back({region, std::move(art)});
      return true;
    };
    int star = scaled(std::max(16, e.height / 3), sc);
    if (!drawn("banner", art::bannerSvg(e.name, e.width, e.height, label, main), w, h) ||
        !drawn("star", art::sparkSvg(star, Color{255, 210, 60, 255}), star, star) ||
        !drawn("glow", art::bannerGlowSvg(e.width + e.width / 4, e.height + e.height / 2), w + w / 4, h + h / 2))
      return error = e.origin + ": " + error, false;

    std::vector<PackItem> items;
    for (auto& r : regions) items.push_back(PackItem{r.art.width(), r.art.height()});
    int pw = 0, ph = 0;
    pack(items, 2, pw, ph);
    Canvas page(pw, ph);
    for (size_t i = 0; i < regions.size(); ++i) page.copy(regions[i].art, items[i].x, items[i].y);
    std::string base = e.name;
    if (!savePicture(page, out_ / kSets[s] / (base + ".png"))) return error = "cannot write " + base + ".png", false;

    std::ostringstream atlas;
    atlas << "mzo-atlas 1\npage " << fs::path(base + ".png").filename().string() << " " << pw << " " << ph << "\n";
    for (size_t i = 0; i < regions.size(); ++i)
      atlas << "region " << regions[i].name << " " << items[i].x << " " << items[i].y << " " << items[i].w << " "
            << items[i].h << "\n";
    if (!writeText(out_ / kSets[s] / (base + ".atlas"), atlas.str())) return error = "cannot write atlas", false;

    // "animation": the banner pops in with a glow while two stars circle it; "idle": a slow pulse.
    Json::Value doc(Json::objectValue);
    doc["format"] = "mzo-skeleton";
    doc["version"] = 1;
    doc["atlas"] = fs::path(base + ".atlas").filename().string();
    doc["width"] = w;
    doc["height"] = h;
    auto sprite = [](const char* region, double x, double y, double rot, double scale, double opacity) {
      Json::Value v(Json::objectValue);
      v["region"] = region;
      v["x"] = tidy(x);
      v["y"] = tidy(y);
      v["rotation"] = tidy(rot);
      v["scale"] = tidy(scale);
      v["opacity"] = tidy(opacity);
      return v;
    };
    auto frame = [](double duration, std::initializer_list<Json::Value> sprites) {
      Json::Value f(Json::objectValue);
      f["duration"] = duration;
      f["sprites"] = Json::Value(Json::arrayValue);
      for (const Json::Value& one : sprites) f["sprites"].append(one);
      return f;
    };
    Json::Value& pop = doc["animations"]["animation"]["frames"] = Json::Value(Json::arrayValue);
    const int popFrames = 12;
    for (int f = 0; f < popFrames; ++f) {
      double t = static_cast<double>(f) / (popFrames - 1);
      double grow = t < 0.5 ? 0.2 + 1.8 * t : 1.1 - 0.2 * (t - 0.5);
      double a = t * 2 * M_PI;
      double r = w * 0.45;
      pop.append(frame(0.08, {sprite("glow", 0, 0, 0, grow, t), sprite("banner", 0, 0, (1 - t) * -12, grow, std::min(1.0, t * 3)),
                              sprite("star", r * std::cos(a), h * 0.5 * std::sin(a), t * 360, 1, 1),
                              sprite("star", -r * std::cos(a), -h * 0.5 * std::sin(a), -t * 360, 0.8, 1)}));
    }
    Json::Value& idle = doc["animations"]["idle"]["frames"] = Json::Value(Json::arrayValue);
    const int idleFrames = 8;
    for (int f = 0; f < idleFrames; ++f) {
      double t = static_cast<double>(f) / idleFrames;
      double pulse = 1.0 + 0.05 * std::sin(t * 2 * M_PI);
      idle.append(frame(0.1, {sprite("glow", 0, 0, 0, pulse, 0.6), sprite("banner", 0, 0, 0, pulse, 1)}));
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writer["precision"] = 4;
    writer["precisionType"] = "significant";
    if (!writeText(out_ / kSets[s] / (base + ".json"), Json::writeString(writer, doc) + "\n"))
      return error = "cannot write json", false;
  }
  return true;
}

}  // namespace mzo::assets::detail
