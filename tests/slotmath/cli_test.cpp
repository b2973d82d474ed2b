// Through the real binary: exit codes, messages and outputs of mzo-slot.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine_state.h"

namespace slotmath {
namespace {

struct ToolRun {
  int code = -1;
  std::string out, err;
};

std::string binary() {
  const char* dir = std::getenv("MZO_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/bin/mzo-slot";
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

ToolRun run(const std::vector<std::string>& args) {
  static int counter = 0;
  // Test cases run as parallel processes: the name carries the process id.
  const std::string err_file =
      ::testing::TempDir() + "mzo_slot_err_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  std::string cmd = quote(binary());
  for (const std::string& a : args) cmd += " " + quote(a);
  cmd += " 2>" + quote(err_file);
  ToolRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (FILE* f = fopen(err_file.c_str(), "r")) {
    while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) r.err.append(buf.data(), n);
    fclose(f);
  }
  std::remove(err_file.c_str());
  return r;
}

struct BadCase {
  std::vector<std::string> args;
  std::string message;  // part of the error line
};

TEST(Cli, BadArgumentsExitWithTwoAndSayWhy) {
  const std::vector<BadCase> cases = {
      {{}, "no command"},
      {{"frobnicate"}, "unknown command"},
      {{"eval", "--machine", "0", "--window", "1,1,1;1,1,1;1,1,1;1,1,1;1,1,1"}, "--machine must be between 1 and 10"},
      {{"eval", "--machine", "11", "--window", "1,1,1;1,1,1;1,1,1;1,1,1;1,1,1"}, "--machine must be between 1 and 10"},
      {{"eval", "--machine", "two", "--window", "1,1,1;1,1,1;1,1,1;1,1,1;1,1,1"}, "--machine must be an integer"},
      {{"eval", "--window", "1,1,1;1,1,1;1,1,1;1,1,1;1,1,1"}, "--machine is required"},
      {{"eval", "--machine", "2"}, "--window is required"},
      {{"eval", "--machine", "2", "--window", "1,1,1;1,1,1;1,1,1;1,1,1"}, "needs 5 reels"},
      {{"eval", "--machine", "2", "--window", "1,1,1;1,1;1,1,1;1,1,1;1,1,1"}, "reel 1 of --window needs 3 codes"},
      {{"eval", "--machine", "1", "--window", "1,1,1;1,1,1;1,1,1;1,1,1;1,1,1"}, "needs 4 codes"},
      {{"eval", "--machine", "2", "--window", "1,1,1;1,13,1;1,1,1;1,1,1;1,1,1"}, "no symbol 13"},
      {{"eval", "--machine", "2", "--window", "1,1,1;1,x,1;1,1,1;1,1,1;1,1,1"}, "must be an integer"},
      {{"eval", "--machine", "2", "--window", "1,,1;1,1,1;1,1,1;1,1,1;1,1,1"}, "must be an integer"},
      {{"eval", "--machine", "2", "--window", ""}, "needs 5 reels"},
      {{"eval", "--machine", "2", "--window", "1,1,1;1,1,1;1,1,1;1,1,1;1,1,1", "--bet", "-1"}, "--bet must be between"},
      {{"eval", "--machine", "2", "--colour", "red"}, "unknown option '--colour'"},
      {{"spin", "--machine", "2", "--count", "3"}, "--seed is required"},
      {{"spin", "--machine", "2", "--seed", "1", "--count", "3", "--type", "4"}, "--type must be between 1 and 3"},
      {{"spin", "--machine", "2", "--seed", "1", "--count", "3", "--specials=yes"}, "takes no value"},
      {{"par", "--machine", "12"}, "--machine must be between 1 and 10"},
      {{"par", "--machine", "2", "--format", "xml"}, "--format must be text, json or csv"},
      {{"par", "--machine", "2", "--spins", "0"}, "--spins must be between"},
      {{"par", "--machine", "2", "--threads"}, "needs a value"},
  };
  for (const BadCase& c : cases) {
    const ToolRun r = run(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.code, 2) << shown;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << "-> " << r.err;
    EXPECT_TRUE(r.out.empty()) << shown;
  }
}

TEST(Cli, HelpDocumentsEveryCommandAndFigure) {
  const ToolRun r = run({"--help"});
  EXPECT_EQ(r.code, 0);
  for (const char* word : {"eval", "spin", "par", "--window", "--collect", "--specials", "--threads", "--plot",
                           "line_rtp_without_specials", "bonus_wheel_expected_sum", "rtp", "volatility", "cascade_depth"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST(Cli, EvalPaysFiveWildsOnEveryLine) {
  // Machine 2 pays 250 per line for five wilds; all 20 lines hold them.
  const ToolRun r = run({"eval", "--machine", "2", "--window", "10,10,10;10,10,10;10,10,10;10,10,10;10,10,10", "--bet", "3"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\"payout\":15000,\"five_of_kind\":true,\"outcomes\":[", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\"payout\":750,\"is_win\":true,\"codeline\":[[2,10],[2,10],[2,10],[2,10],[2,10]],\"lookline\":[1,1,1,1,1]"),
            std::string::npos);
  EXPECT_NE(r.out.find("\"wincombs\":[]"), std::string::npos);
}

TEST(Cli, EvalReportsWindowCombinationsAndCollections) {
  // Three scatters on the window, and with --collect 5 the collection of the two 5s.
  const ToolRun r = run({"eval", "--machine", "4", "--window", "11,1,2;3,11,4;5,6,11;5,7,8;9,1,2", "--collect", "5"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("{\"code\":11,\"numb\":3,\"cells\":[[0,0],[1,1],[2,2]]}"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"code\":5,\"numb\":2,\"cells\":[[0,2],[0,3]]}"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"payout\":0,\"five_of_kind\":false"), std::string::npos);
}

TEST(Cli, SpinReplaysTheKernelStream) {
  for (int machine : {2, 7}) {
    const ToolRun r = run({"spin", "--machine", std::to_string(machine), "--seed", "77", "--count", "200", "--specials"});
    ASSERT_EQ(r.code, 0) << r.err;
    testing::Prepared p = testing::prepare(machine, 77);
    Rand48 rng;
    rng.set_state(p.state_after_setup);
    size_t pos = 0;
    for (int i = 0; i < 200; ++i) {
      const size_t end = r.out.find('\n', pos);
      ASSERT_NE(end, std::string::npos) << "line " << i;
      const std::string line = r.out.substr(pos, end - pos);
      pos = end + 1;
      // Rebuild the line from the kernel and compare text for text.
      struct Writer {
        const Kernel* k;
        std::string steps;
        void on_line_wins(int, int32_t, int) {}
        void on_window(const uint8_t* cells, int64_t pay) {
          std::string w = "[";
          for (int reel = 0; reel < k->reels(); ++reel) {
            w += reel ? ",[" : "[";
            for (int row = 0; row < k->rows(); ++row)
              w += (row ? "," : "") + std::to_string(k->code_of(cells[reel * k->rows() + row]));
            w += "]";
          }
          steps += (steps.empty() ? "" : ",") + std::string("{\"window\":") + w + "],\"payout\":" + std::to_string(pay) + "}";
        }
      } wr{&p.kernel, {}};
      std::string expected;
      if (p.kernel.family() == Family::drop_down) {
        const SpinResult s = p.kernel.spin_drop(rng, 1, wr);
        expected = "{\"steps\":[" + wr.steps + "],\"payout\":" + std::to_string(s.pay) + "}";
      } else {
        p.kernel.spin_roll(rng, true, wr);
        expected = wr.steps;
      }
      ASSERT_EQ(line, expected) << "machine " << machine << " spin " << i;
    }
    EXPECT_EQ(pos, r.out.size());
  }
}

TEST(Cli, ParWritesJsonCsvAndPlot) {
  const std::string svg = ::testing::TempDir() + "mzo_slot_plot_" + std::to_string(getpid()) + ".svg";
  const ToolRun r = run({"par", "--machine", "9", "--spins", "30000", "--threads", "3", "--format", "json", "--plot", svg});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << "no progress when standard error is not a terminal: " << r.err;
  for (const char* key : {"\"line_rtp_without_specials\":{\"value\":", "\"exact\":true", "\"ci95\":[", "\"rtp\":{\"levels_1_3\":",
                          "\"bonus_wheel_expected_sum\":{\"left\":", "\"win_distribution\":[", "\"combinations\":["})
    EXPECT_NE(r.out.find(key), std::string::npos) << key;
  FILE* f = fopen(svg.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char head[5] = {};
  EXPECT_EQ(fread(head, 1, 4, f), 4u);
  fclose(f);
  std::remove(svg.c_str());
  EXPECT_EQ(std::string(head), "<svg");
  const ToolRun csv = run({"par", "--machine", "9", "--spins", "30000", "--format", "csv"});
  ASSERT_EQ(csv.code, 0);
  EXPECT_EQ(csv.out.rfind("machine,figure,band,", 0), 0u);
  const ToolRun text = run({"par", "--machine", "9", "--spins", "30000", "--threads", "1"});
  ASSERT_EQ(text.code, 0);
  EXPECT_NE(text.out.find("PAR sheet: machine 9"), std::string::npos);
  const ToolRun unwritable = run({"par", "--machine", "9", "--spins", "1000", "--plot", "/nonexistent-dir/x.svg"});
  EXPECT_EQ(unwritable.code, 1);
}

}  // namespace
}  // namespace slotmath
