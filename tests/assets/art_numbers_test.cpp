// The numbers in the pictures are the game's own: the pay tables follow the machine tables,
// the store, daily bonus, wheel, chest and slot-bonus pictures the tables the game credits by.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "assets/art.h"
#include "assets/art_tables.h"
#include "assets/catalogue.h"
#include "assets/svg.h"
#include "data/products.h"
#include "dialogs/boost_table.h"
#include "dialogs/daily_bonus_table.h"
#include "minigames/steering.h"
#include "slot/machines.h"

namespace mzo::assets {
namespace {

const std::string kArt = MZO_ASSETS_SOURCE_DIR "/assets/art";
const std::string kTimes = "\xC3\x97";

std::vector<uint8_t> render(const std::string& svg, int w, int h) {
  Canvas c(1, 1);
  std::string error;
  EXPECT_TRUE(renderSvg(svg, w, h, c, error)) << error;
  return std::vector<uint8_t>(c.data(), c.data() + static_cast<size_t>(c.width()) * c.height() * 4);
}

// A machine table with one pay changed draws another pay-table page, showing the new pay.
TEST(ArtNumbers, PayTablePagesFollowTheMachineTable) {
  const zanvik::machine_info* real = zanvik::find_machine(9);
  ASSERT_TRUE(real);
  std::string page1 = art::payTablePage(*real, 1, 1300, 700);
  for (int code : {4, 5, 6, 7, 8, 9}) {
    std::string_view pays = real->combs[static_cast<size_t>(code - 1)].multiples;  // "15,80,300"
    std::string five(pays.substr(pays.rfind(',') + 1));
    EXPECT_NE(page1.find(kTimes + five + "<"), std::string::npos) << "code " << code << " five of a kind " << five;
  }
  EXPECT_NE(page1.find(kTimes + std::string(real->combs[9].multiples) + "<"), std::string::npos) << "five wilds";
  EXPECT_NE(art::payTablePage(*real, 2, 1300, 700).find(std::to_string(real->paylines.size()) + " LINES"),
            std::string::npos);

  zanvik::machine_info changed = *real;
  changed.combs[8].multiples = "15,80,777";  // code 9
  std::string page1Changed = art::payTablePage(changed, 1, 1300, 700);
  EXPECT_NE(page1Changed.find(kTimes + "777<"), std::string::npos);
  EXPECT_NE(render(page1, 650, 350), render(page1Changed, 650, 350)) << "the picture did not change with the pay";
}

struct Shown {
  std::string picture;
  std::vector<std::string> texts;
};

TEST(ArtNumbers, OfferPicturesShowTheGameTables) {
  std::vector<Shown> cases;
  Shown coins{"img_coins_bg.png", {}}, gems{"img_gems_bg.png", {}};
  for (size_t i = 0; i < 6; ++i) {
    coins.texts.push_back(svg::thousands(products::kProductAmounts[i].second) + " COINS");
    gems.texts.push_back(svg::thousands(products::kProductAmounts[6 + i].second) + " GEMS");
  }
  cases.push_back(coins), cases.push_back(gems);
  for (int day = 1; day <= 7; ++day)
    for (int state = 0; state < 3; ++state)
      cases.push_back({"img_db" + std::to_string(day) + "_" + std::to_string(state) + ".png",
                       {"DAY " + std::to_string(day), svg::thousands(kDailyBonusCoins[static_cast<size_t>(day - 1)])}});
  Shown wheel{"img_bonus_game_round.png", {}};
  for (int v : minigames::kSegmentValues) wheel.texts.push_back(">" + std::to_string(v) + "<");
  cases.push_back(wheel);
  cases.push_back({"cg_title.png", {"FOR " + std::to_string(minigames::kChestPrice) + " GEMS", "4 50K", "16 1M", "20 500 GEMS"}});
  cases.push_back({"sb_bg.png", {"000 = " + svg::thousands(minigames::slotPrize({0, 0, 0}).coins),
                                 svg::thousands(minigames::slotPrize({9, 9, 9}).coins)}});
  for (int m : kBoostMultipliers) cases.push_back({"btn_boost" + std::to_string(m) + ".png", {kTimes + std::to_string(m) + "<"}});
  for (const auto& c : cases) {
    std::string error;
    art::Options options;
    if (c.picture == "img_bonus_game_round.png") options["shape"] = "wheel";
    std::string svg = art::pictureSvg(c.picture, 400, 400, options, kArt, error);
    ASSERT_TRUE(error.empty()) << error;
    for (const auto& text : c.texts) EXPECT_NE(svg.find(text), std::string::npos) << c.picture << " lacks " << text;
  }
}

// The wheel's segment b holds the game's value b, 45·b degrees anticlockwise from the arrow.
TEST(ArtNumbers, WheelSegmentsSitWhereTheGameTurnsThem) {
  std::string error;
  std::string svg = art::pictureSvg("img_bonus_game_round.png", 700, 700, {{"shape", "wheel"}}, kArt, error);
  size_t at = 0;
  for (size_t b = 0; b < minigames::kSegmentValues.size(); ++b) {
    std::string turn = "rotate(" + svg::num(-45.0 * static_cast<double>(b)) + " ";
    at = svg.find(turn, at);
    ASSERT_NE(at, std::string::npos) << "segment " << b;
    size_t value = svg.find('>', svg.find("<text", at)) + 1;
    EXPECT_EQ(svg.substr(value, svg.find('<', value) - value), std::to_string(minigames::kSegmentValues[b])) << b;
  }
}

// The boost sheet holds one button per multiplier of the dialog, each drawing its number; a
// button the dialog never asks for fails instead of drawing a number of its own.
TEST(ArtNumbers, BoosterButtonsAreTheDialogsMultipliers) {
  Catalogue cat = loadCatalogue(MZO_ASSETS_SOURCE_DIR "/assets/catalogue");
  std::set<std::string> frames, wanted;
  for (const auto& e : cat.entries)
    if (e.kind == Kind::Sheet && e.name == "boost_btns.plist")
      for (const auto& f : e.frames)
        if (f.name.size() > 9 && f.name.rfind("btn_boost", 0) == 0 && std::isdigit(static_cast<unsigned char>(f.name[9])))
          frames.insert(f.name);
  for (int m : kBoostMultipliers) wanted.insert("btn_boost" + std::to_string(m) + ".png");
  EXPECT_EQ(frames, wanted);

  std::string error;
  EXPECT_EQ(art::pictureSvg("btn_boost7.png", 240, 66, {}, kArt, error), "");
  EXPECT_NE(error.find("no multiplier 7"), std::string::npos) << error;
}

// Wild, scatter and bonus keep their word on every machine yet look like their own machine's:
// no two machines draw the same card, machines that share their mathematics included.
TEST(ArtThemes, SpecialCardsDifferPerMachineAndKeepTheirWord) {
  const std::pair<const char*, const char*> roles[] = {{"wild", "WILD"}, {"scatter", "SPINS"}, {"bonus", "BONUS"}};
  for (auto [role, word] : roles) {
    std::set<uint64_t> seen;  // the pictures' hashes
    auto hashOf = [](const std::vector<uint8_t>& bytes) {
      uint64_t h = 1469598103934665603ull;
      for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
      return h;
    };
    for (int m = 1; m <= 10; ++m) {
      std::string error, name = "s";
      name.append(std::to_string(m)).append("-").append(role).append(".png");
      std::string svg = art::pictureSvg(name, 170, 170, {}, kArt, error);
      ASSERT_TRUE(error.empty()) << error;
      EXPECT_NE(svg.find(word), std::string::npos) << name;
      EXPECT_TRUE(seen.insert(hashOf(render(svg, 85, 85))).second) << name << " looks like another machine's";
    }
  }
}

// The ten characters stand in ten builds: below the head no two share a silhouette.
TEST(ArtThemes, CharactersDifferInBuild) {
  std::set<uint64_t> seen;
  for (int m = 1; m <= 10; ++m) {
    std::string error, name = "charactor";
    name.append(std::to_string(m)).append(".png");
    std::string svg = art::pictureSvg(name, 420, 520, {}, kArt, error);
    ASSERT_TRUE(error.empty()) << error;
    std::vector<uint8_t> rgba = render(svg, 210, 260);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 4 * 210 * 130 + 3; i < rgba.size(); i += 4) h = (h ^ (rgba[i] > 127)) * 1099511628211ull;  // lower half's alpha
    EXPECT_TRUE(seen.insert(h).second) << name << " has another character's body";
  }
}

}  // namespace
}  // namespace mzo::assets
