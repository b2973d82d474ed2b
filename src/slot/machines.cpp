/*
 * Keeps the set-up of the ten machines as constant strings and loads one machine into an engine on
 * request. The catalogue rows share their symbol lists, weights, pays and paylines, so editing one
 * constant changes every machine that refers to it. prepare_machine looks up a row and passes its
 * strings to the parser and the spinner, which append to or configure the engine they are given.
 */
#include "slot/machines.h"

namespace zanvik {

namespace {

// The lists here are read side by side, by position: the tenth piece is code 10 with type 02, the
// wild, and the last two are codes 11 and 12 with type 03. A symbol added to one list needs a
// piece in each of the others.
constexpr std::string_view kCodes = "01,02,03,04,05,06,07,08,09,10,11,12";
constexpr std::string_view kTypes = "01,01,01,01,01,01,01,01,01,02,03,03";
constexpr std::string_view kTypesTrailing = "01,01,01,01,01,01,01,01,01,02,03,03,";
constexpr std::string_view kPcs = "01,01,01,01,01,01,01,01,01,01,01,01";
constexpr std::string_view kCounts = "3,4,5";

// The numbers are rows, one per reel from the left, with row 0 at the top, so "0,1,2,1,0" draws a
// V. Removing a line without lowering the 50 leaves an empty string at the end, which becomes a
// payline that can never win.
constexpr std::array<std::string_view, 50> kDropDownPaylines{
    "0,0,0,0,0", "3,3,3,3,3", "1,1,1,1,1", "2,2,2,2,2", "0,1,2,1,0", "3,2,1,2,3", "2,1,0,1,2", "1,2,3,2,1",
    "0,1,0,1,0", "3,2,3,2,3", "1,0,1,0,1", "2,3,2,3,2", "1,2,1,2,1", "2,1,2,1,2", "0,1,1,1,0", "3,2,2,2,3",
    "1,0,0,0,1", "2,3,3,3,2", "1,2,2,2,1", "2,1,1,1,2", "0,0,1,0,0", "3,3,2,3,3", "1,1,0,1,1", "2,2,3,2,2",
    "1,1,2,1,1", "2,2,1,2,2", "0,0,2,0,0", "3,3,1,3,3", "2,2,0,2,2", "1,1,3,1,1", "0,2,2,2,0", "3,1,1,1,3",
    "2,0,0,0,2", "1,3,3,3,1", "1,0,2,0,1", "2,3,1,3,2", "1,2,0,2,1", "2,1,3,1,2", "0,2,0,2,0", "3,1,3,1,3",
    "2,0,2,0,2", "1,3,1,3,1", "0,2,1,2,0", "3,1,2,1,3", "2,0,1,0,2", "1,3,2,3,1", "0,0,1,2,3", "3,3,2,1,0",
    "0,1,2,3,3", "3,2,1,0,0"};

constexpr std::array<std::string_view, 20> kRollDownPaylines{
    "1,1,1,1,1", "0,0,0,0,0", "2,2,2,2,2", "0,1,2,1,0", "2,1,0,1,2", "1,0,1,2,1", "1,2,1,0,1",
    "0,0,1,2,2", "2,2,1,0,0", "0,1,0,1,0", "2,1,2,1,2", "1,0,0,0,1", "1,2,2,2,1", "0,1,1,1,0",
    "2,1,1,1,2", "1,1,0,1,1", "1,1,2,1,1", "0,2,0,2,0", "2,0,2,0,2", "2,0,1,0,2"};

// Pays of codes 1-3, 4-6, 7, 8, 9 and five wilds.
constexpr std::array<comb_rule, 10> pays(std::string_view p13, std::string_view p46, std::string_view p7,
                                         std::string_view p8, std::string_view p9, std::string_view wild) {
  // Counts and multiples pair up by position, and leading zeros do not matter: "05,25,100" pays 5,
  // 25 or 100 times the line bet for three, four or five symbols, so a bet of 10 wins 50, 250 or
  // 1000. The wild has a single pair and pays only when all five cells are wild.
  return {{{1, 1, kCounts, p13},
           {2, 1, kCounts, p13},
           {3, 1, kCounts, p13},
           {4, 1, kCounts, p46},
           {5, 1, kCounts, p46},
           {6, 1, kCounts, p46},
           {7, 1, kCounts, p7},
           {8, 1, kCounts, p8},
           {9, 1, kCounts, p9},
           {10, 2, "5", wild}}};
}

constexpr std::string_view kWeights50 = "50,50,50,50,50,50,50,50,50,10,05,05";
constexpr std::string_view kWeights30 = "30,30,30,30,30,30,30,30,30,10,05,05";
// Differs from kWeights30 only in the wild's piece: 8 out of a total of 288 instead of 10 out of
// 290.
constexpr std::string_view kWeights30W8 = "30,30,30,30,30,30,30,30,30,08,05,05";

constexpr auto kDropPays = pays("05,25,100", "10,40,150", "15,50,150", "15,50,150", "15,50,150", "150");
// The digits in this name and the two below are the ids of the machines that use the table;
// kDropPays serves all the drop-down ones.
constexpr auto kPays26 = pays("05,20,100", "10,40,150", "15,60,150", "15,60,200", "15,60,250", "250");
constexpr auto kPays48 = pays("05,25,100", "10,50,150", "15,100,250", "15,100,250", "15,100,250", "250");
constexpr auto kPays910 = pays("05,20,100", "10,40,150", "15,60,150", "15,60,250", "15,80,300", "300");

// Rows must stay in id order without gaps, because find_machine uses id - 1 as the index. Rows and
// paylines must also agree: a line that points below the window reads a cell that matches nothing.
const std::array<machine_info, kMachineCount> kCatalogue{{
    {1, kStyleDropDown, 4, 5, kCodes, kTypesTrailing, kPcs, kWeights50, kDropPays, kDropDownPaylines},
    {2, kStyleRollDown, 3, 5, kCodes, kTypes, kPcs, kWeights30, kPays26, kRollDownPaylines},
    {3, kStyleDropDown, 4, 5, kCodes, kTypes, kPcs, kWeights30, kDropPays, kDropDownPaylines},
    {4, kStyleRollDown, 3, 5, kCodes, kTypes, kPcs, kWeights30, kPays48, kRollDownPaylines},
    {5, kStyleDropDown, 4, 5, kCodes, kTypesTrailing, kPcs, kWeights50, kDropPays, kDropDownPaylines},
    {6, kStyleRollDown, 3, 5, kCodes, kTypes, kPcs, kWeights30W8, kPays26, kRollDownPaylines},
    {7, kStyleDropDown, 4, 5, kCodes, kTypes, kPcs, kWeights30, kDropPays, kDropDownPaylines},
    {8, kStyleRollDown, 3, 5, kCodes, kTypes, kPcs, kWeights30, kPays48, kRollDownPaylines},
    {9, kStyleRollDown, 3, 5, kCodes, kTypes, kPcs, kWeights30W8, kPays910, kRollDownPaylines},
    {10, kStyleRollDown, 3, 5, kCodes, kTypes, kPcs, kWeights30W8, kPays910, kRollDownPaylines},
}};

}  // namespace

std::span<const std::string_view> drop_down_paylines() { return kDropDownPaylines; }
std::span<const std::string_view> roll_down_paylines() { return kRollDownPaylines; }

std::span<const machine_info> machine_catalogue() { return kCatalogue; }

const machine_info* find_machine(int game_id) {
  // Checked before the cast below, where an id of 0 would turn into a huge index.
  if (game_id < 1 || game_id > kMachineCount) return nullptr;
  return &kCatalogue[static_cast<std::size_t>(game_id - 1)];
}

// Paylines and combinations are appended, never replaced. A second call for a roll-down machine on
// the same engine would leave 40 lines instead of 20 and pay each win twice.
bool prepare_machine(engine& e, int game_id, std::optional<int> collection_code) {
  const machine_info* m = find_machine(game_id);
  if (m == nullptr) return false;
  // The scene loads its paylines before the machine's own set-up.
  for (std::string_view line : m->paylines) parser::prepare_paylines(e.parser, line);
  spinner::prepare(e.spinner, m->codes, m->types, m->pcs, m->weights, m->rows, m->reels);
  for (const special_rule& rule : kSpecialLimits) spinner::prepare_specials_limits(e.spinner, rule.code, rule.value);
  for (const special_rule& rule : kSpecialChances) spinner::prepare_specials_posibis(e.spinner, rule.code, rule.value);
  // Five equal symbols also satisfy the rules for three and four; the parser pays a line only its
  // highest multiple, and the later rule on a tie.
  for (const comb_rule& rule : m->combs) parser::prepare_combs(e.parser, rule.code, rule.type, rule.counts, rule.multiples);
  for (const comb_rule& rule : kWindowCombs) {
    parser::prepare_wicombs(e.parser, rule.code, rule.type, rule.counts, rule.multiples);
  }
  // Tests whether a code was given, not its value, so a code of 0 still adds the combination.
  if (collection_code) {
    parser::prepare_wicombs(e.parser, *collection_code, kCollectionType, kCollectionCounts, kCollectionMultiples);
  }
  return true;
}

}  // namespace zanvik
