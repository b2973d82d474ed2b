// Through the real binary: exit codes, messages and outputs of mzo-slot.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "engine_state.h"
#include "support/target_program.h"

namespace slotmath {
namespace {

// Drives the mzo-slot binary as a child process and checks its exit codes, standard output and
// standard error. Nearly all cases go through one helper that quotes the arguments, runs the
// command in a shell and collects the two streams separately; the partial-run case also starts
// several processes at once through the shell. Expected results come from fixed text, from a
// second invocation that must print the same bytes, or from a kernel run in this process on the
// same seed. Files that pass between invocations live in the test temp directory under names that
// carry the process id.
struct ToolRun {
  // Stays -1 when the pipe cannot be opened or the shell does not exit normally, so it matches
  // neither 0 nor any error code a test expects.
  int code = -1;
  std::string out, err;
};

// Without MZO_BUILD_DIR the path is ./bin/mzo-slot, which depends on the directory the test is
// started from.
std::string binary() {
  const char* dir = std::getenv("MZO_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/bin/mzo-slot";
}

// Makes one shell word out of any text. Inside single quotes only the quote itself is special, so
// it is written as close, escaped quote, reopen: it's becomes 'it'\''s'. An empty string becomes
// '', which keeps the empty --window argument as an argument of its own.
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
  std::string cmd = mzo::testing::targetShellCommand(binary());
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

// A command line that must be refused. The message is searched for as a substring, so the
// surrounding wording of the error may change without touching the table.
struct BadCase {
  std::vector<std::string> args;
  std::string message;  // part of the error line
};

TEST(Cli, BadArgumentsExitWithTwoAndSayWhy) {
  // Apart from the missing and unknown commands, a row should break one rule only, since the test
  // expects one particular message. Rows about --window keep a valid machine, and those about
  // --machine keep a well-formed window.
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
      {{"eval", "--machine", "2", "--colour", "red"}, "unknown option '--colour' for 'eval'"},
      {{"spin", "--machine", "2", "--count", "3"}, "--seed is required"},
      {{"spin", "--machine", "2", "--seed", "1", "--count", "3", "--type", "4"}, "--type must be between 1 and 3"},
      {{"spin", "--machine", "2", "--seed", "1", "--count", "3", "--specials=maybe"}, "--specials"},
      {{"spin", "--machine", "2", "--seed", "1", "--count", "3", "--seed", "2"}, "option '--seed' given twice"},
      {{"eval", "--machine", "2", "stray"}, "unexpected argument 'stray'"},
      {{"par", "--machine", "2", "--spins", "99999999999999999999"}, "beyond the 64-bit range"},
      {{"par", "--machine", "2", "--config", "x.json"}, "not both"},
      {{"par", "--config", "/nonexistent-dir/m.json"}, "cannot read /nonexistent-dir/m.json"},
      {{"export", "--machine", "11"}, "--machine must be between 1 and 10"},
      {{"par", "--machine", "2", "--chunks", "0:1"}, "--chunks needs --partial"},
      {{"par", "--machine", "2", "--spins", "100000", "--chunks", "0:2", "--partial", "p.json"}, "--chunks B must be between 0 and 1"},
      {{"par", "--machine", "2", "--target-rtp", "0.9"}, "--vary weights|pays and --symbol S together"},
      {{"par", "--machine", "2", "--target-rtp", "0.9", "--vary", "reels", "--symbol", "1"}, "--vary must be weights or pays"},
      {{"par", "--machine", "2", "--target-rtp", "0.9", "--vary", "weights", "--symbol", "42"}, "no such symbol"},
      {{"merge"}, "merge needs the partial files"},
      {{"par", "--machine", "12"}, "--machine must be between 1 and 10"},
      {{"par", "--machine", "2", "--format", "xml"}, "--format must be text, json or csv"},
      {{"par", "--machine", "2", "--spins", "0"}, "--spins must be between"},
      {{"par", "--machine", "2", "--threads"}, "option '--threads' needs a value"},
  };
  for (const BadCase& c : cases) {
    // Each row starts a process of its own, so no state carries over from one refused command to
    // the next.
    const ToolRun r = run(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.code, 2) << shown;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << "-> " << r.err;
    // A refused command must leave standard output empty, so that a caller who pipes it never
    // receives half a result along with the error.
    EXPECT_TRUE(r.out.empty()) << shown;
  }
}

// Checks the help in both directions: commands, options and figure names must appear, while the
// engine's internal function names must not. A new command belongs in the command lists here as
// well.
TEST(Cli, HelpDocumentsEveryCommandAndFigure) {
  const ToolRun r = run({"--help"});
  EXPECT_EQ(r.code, 0);
  for (const char* word : {"eval", "spin", "par", "merge", "export", "--window", "--collect", "--specials", "--threads",
                           "--plot", "--config", "--chunks", "--partial", "--target-rtp", "line_rtp_without_specials",
                           "bonus_wheel_expected_sum", "rtp", "volatility", "cascade_depth", "all_levels"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  // A designer's words: no function of the engine, one worked example per command.
  for (const char* word : {"spin2", "spin_inc", "spin_debug", "srand48", "lrand48", "engine::"})
    EXPECT_EQ(r.out.find(word), std::string::npos) << word;
  for (const char* command : {"eval", "spin", "par", "merge", "export"}) {
    EXPECT_NE(r.out.find(std::string("Example: mzo-slot ") + command), std::string::npos) << command;
    // The general help holds all the examples; a command's own help must repeat its example and
    // add a usage line.
    const ToolRun one = run({command, "--help"});
    EXPECT_EQ(one.code, 0) << command;
    EXPECT_NE(one.out.find(std::string("Usage: mzo-slot ") + command), std::string::npos) << one.out;
    EXPECT_NE(one.out.find(std::string("Example: mzo-slot ") + command), std::string::npos) << one.out;
  }
}

TEST(Cli, EvalPaysFiveWildsOnEveryLine) {
  // Machine 2 pays 250 per line for five wilds; all 20 lines hold them.
  const ToolRun r = run({"eval", "--machine", "2", "--window", "10,10,10;10,10,10;10,10,10;10,10,10;10,10,10", "--bet", "3"});
  // Fatal on purpose: the text checks below mean nothing if the command failed, and the error
  // output says why.
  ASSERT_EQ(r.code, 0) << r.err;
  // rfind with position 0 can match only at the start of the text, so this is a prefix test. It
  // also pins the order of the members, with five_of_kind first.
  EXPECT_EQ(r.out.rfind("{\"five_of_kind\":true,\"outcomes\":[", 0), 0u) << r.out;
  // With bet 3 a line pays 250 x 3 = 750, and 20 lines make 20 x 750 = 15000. The closing newline
  // is part of the match.
  EXPECT_NE(r.out.find("],\"payout\":15000,\"wincombs\":[]}\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"codeline\":[[2,10],[2,10],[2,10],[2,10],[2,10]],\"is_win\":true,\"lookline\":[1,1,1,1,1],\"payline\":0,\"payout\":750}"),
            std::string::npos);
}

TEST(Cli, EvalReportsWindowCombinationsAndCollections) {
  // Three scatters on the window, and with --collect 5 the collection of the two 5s.
  const ToolRun r = run({"eval", "--machine", "4", "--window", "11,1,2;3,11,4;5,6,11;5,7,8;9,1,2", "--collect", "5"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("{\"cells\":[[0,0],[1,1],[2,2]],\"code\":11,\"numb\":3}"), std::string::npos) << r.out;
  // This shows the order of a cell pair: row first, then reel. The two 5s share row 0 on reels 2
  // and 3, giving [0,2] and [0,3]; the scatters lie on a diagonal and would read the same either
  // way round.
  EXPECT_NE(r.out.find("{\"cells\":[[0,2],[0,3]],\"code\":5,\"numb\":2}"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind("{\"five_of_kind\":false,", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("],\"payout\":0,\"wincombs\""), std::string::npos) << r.out;
}

// Builds the expected output in this process from the same seed and compares it line by line, so
// both the draws and the exact JSON layout are pinned.
TEST(Cli, SpinReplaysTheKernelStream) {
  for (int machine : {2, 7}) {
    const ToolRun r = run({"spin", "--machine", std::to_string(machine), "--seed", "77", "--count", "200", "--specials"});
    ASSERT_EQ(r.code, 0) << r.err;
    testing::Prepared p = testing::prepare(machine, 77);
    Rand48 rng;
    // Setup itself consumes draws, so the kernel must start from the state left after it. Starting
    // from the bare seed would shift every spin.
    rng.set_state(p.state_after_setup);
    // Start of the next unread line. Each pass moves it just past a newline, and at the end it
    // must equal the output's size, which rules out extra lines.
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
        // Called once per window, so a cascade appends one object per step, joined by commas.
        // Cells are stored reel after reel: with 3 rows, reel 2 row 1 is cell 2 x 3 + 1 = 7. The
        // kernel's cells are its own indices, and code_of turns them into the printed symbol
        // codes.
        void on_window(const uint8_t* cells, int64_t pay) {
          std::string w = "[";
          for (int reel = 0; reel < k->reels(); ++reel) {
            w += reel ? ",[" : "[";
            for (int row = 0; row < k->rows(); ++row)
              w += (row ? "," : "") + std::to_string(k->code_of(cells[reel * k->rows() + row]));
            w += "]";
          }
          // w still lacks its outer closing bracket here; the final text supplies it together with
          // the brace of the step.
          steps += (steps.empty() ? "" : ",") + std::string("{\"payout\":") + std::to_string(pay) + ",\"window\":" + w + "]}";
        }
      } wr{&p.kernel, {}};
      std::string expected;
      if (p.kernel.family() == Family::drop_down) {
        const SpinResult s = p.kernel.spin_drop(rng, 1, wr);
        // A drop-down line wraps its steps in an object with the total pay of the spin, whereas a
        // roll-down line is the single window object itself.
        expected = "{\"payout\":" + std::to_string(s.pay) + ",\"steps\":[" + wr.steps + "]}";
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
  // Standard error goes to a file in these runs, so it is not a terminal.
  EXPECT_TRUE(r.err.empty()) << "no progress when standard error is not a terminal: " << r.err;
  for (const char* key : {"\"line_rtp_without_specials\":{\"ci95\":[", "\"exact\":true", "\"rtp\":{\"levels_10_45\":", "\"machines\":[9,10]",
                          "\"bonus_wheel_expected_sum\":{\"left\":", "\"win_distribution\":[", "\"combinations\":["})
    EXPECT_NE(r.out.find(key), std::string::npos) << key;
  FILE* f = fopen(svg.c_str(), "r");
  ASSERT_NE(f, nullptr);
  // Zero-filled and one byte longer than what is read, so the four characters read are always
  // terminated for the string comparison.
  char head[5] = {};
  EXPECT_EQ(fread(head, 1, 4, f), 4u);
  fclose(f);
  std::remove(svg.c_str());
  EXPECT_EQ(std::string(head), "<svg");
  const ToolRun csv = run({"par", "--machine", "9", "--spins", "30000", "--format", "csv"});
  ASSERT_EQ(csv.code, 0);
  EXPECT_EQ(csv.out.rfind("machines,figure,band,", 0), 0u);
  const ToolRun text = run({"par", "--machine", "9", "--spins", "30000", "--threads", "1"});
  ASSERT_EQ(text.code, 0);
  EXPECT_NE(text.out.find("PAR sheet: machines 9 and 10"), std::string::npos);
  // Refused before the run: a billion spins would take a while.
  for (const char* plot : {"/nonexistent-dir/x.svg", "/"}) {
    // One path lies in a directory that does not exist and the other is a directory, so neither
    // can be opened for writing. The exit code is 1 here, not the 2 used for bad arguments.
    const ToolRun unwritable = run({"par", "--machine", "9", "--spins", "1000000000", "--plot", plot});
    EXPECT_EQ(unwritable.code, 1) << plot;
    EXPECT_NE(unwritable.err.find("--plot: "), std::string::npos) << unwritable.err;
    EXPECT_TRUE(unwritable.out.empty());
  }
}


// The process id separates parallel test processes, but within one process the caller must pass a
// different name for each file that has to coexist.
std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + "mzo_slot_" + std::to_string(getpid()) + "_" + name;
}

// Returns void because ASSERT_NE needs that. A failed assertion leaves only this function, and the
// calling test carries on. Closing the file flushes it before the tool is started to read it.
void write_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

TEST(Cli, ExportedMachineFileReproducesTheBuiltInSheet) {
  for (const char* machine : {"2", "3"}) {
    const ToolRun exported = run({"export", "--machine", machine});
    ASSERT_EQ(exported.code, 0) << exported.err;
    const std::string file = temp_path(std::string("m") + machine + ".json");
    write_text(file, exported.out);
    // Neither command names a seed or a thread count, so both rely on the same defaults; only the
    // source of the machine differs, and the sheets must match byte for byte.
    const ToolRun builtin = run({"par", "--machine", machine, "--spins", "70000", "--format", "json"});
    const ToolRun from_file = run({"par", "--config", file, "--spins", "70000", "--format", "json"});
    ASSERT_EQ(builtin.code, 0) << builtin.err;
    ASSERT_EQ(from_file.code, 0) << from_file.err;
    EXPECT_EQ(builtin.out, from_file.out) << machine;
    // The same for the replays, whose draws start with the pool shuffle.
    EXPECT_EQ(run({"spin", "--machine", machine, "--seed", "5", "--count", "50", "--specials"}).out,
              run({"spin", "--config", file, "--seed", "5", "--count", "50", "--specials"}).out);
    std::remove(file.c_str());
  }
}

TEST(Cli, BadMachineFilesNameTheMemberAndWhy) {
  const std::string good = run({"export", "--machine", "2"}).out;
  ASSERT_FALSE(good.empty());
  // Returns a copy of the good export with the first occurrence of one piece replaced, so each
  // case has a single defect. The search text includes the exporter's spacing around colons; if
  // that changes, the expectation here fails and names the piece that was not found.
  auto edit = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  struct FileCase {
    std::string text, message;
  };
  // Dropping "30," from the weights leaves 11 entries against 12 codes. Raising that weight to
  // 900000000 gives an expected total of 900000260, so 260 symbols come from the rest; this value
  // is refused for the pool size, while 99999999999 is already refused as a number.
  const std::vector<FileCase> cases = {
      {"{", "not valid JSON"},
      {"[]", "the file must be an object"},
      {edit("\"style\" : \"roll-down\"", "\"style\" : \"sideways\""), "style: must be \"roll-down\" or \"drop-down\""},
      {edit("\"rows\" : 3", "\"rows\" : 9"), "rows: must be an integer from 1 to 6"},
      {edit("\"rows\" : 3", "\"rowz\" : 3"), "rowz: is not a member"},
      {edit("\"weights\" : \"30,", "\"weights\" : \"30,x"), "symbols.weights: '30,x"},
      {edit("\"weights\" : \"30,", "\"weights\" : \""), "symbols.weights: has 11 entries, codes has 12"},
      {edit("\"multiples\" : \"05,20,100\"", "\"multiples\" : \"05,20\""), "line_combinations[0].multiples: has 2 entries"},
      {edit("\"1,1,1,1,1\"", "\"1,1,1,1\""), "paylines[0]: needs one row per reel (5)"},
      {edit("\"code\" : 1,", "\"code\" : \"one\","), "line_combinations[0].code: must be an integer"},
      {edit("\"weights\" : \"30,", "\"weights\" : \"99999999999,"), "symbols.weights: '99999999999' is too large"},
      {edit("\"weights\" : \"30,", "\"weights\" : \"900000000,"), "symbols.weights: the pools would hold 900000260 symbols"},
  };
  const std::string file = temp_path("bad.json");
  for (const FileCase& c : cases) {
    write_text(file, c.text);
    const ToolRun r = run({"par", "--config", file, "--spins", "1000"});
    EXPECT_EQ(r.code, 2) << c.message;
    // The message must follow the file's path directly, so the faulty member is the first thing
    // named after it.
    EXPECT_NE(r.err.find(file + ": " + c.message), std::string::npos) << c.message << " -> " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // the reason and the hint
    EXPECT_TRUE(r.out.empty());
  }
  std::remove(file.c_str());
}

TEST(Cli, MachineAllPrintsEachSharedSheetOnce) {
  const ToolRun r = run({"par", "--machine", "all", "--spins", "20000", "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* group : {"\"machines\":[1,5]", "\"machines\":[2]", "\"machines\":[3,7]", "\"machines\":[4,8]",
                            "\"machines\":[6]", "\"machines\":[9,10]"})
    EXPECT_NE(r.out.find(group), std::string::npos) << group;
  size_t sheets = 0;
  // Counts the sheets by a key expected once in each. The group checks above would still pass if a
  // shared sheet were printed twice; the count of six would not.
  for (size_t at = r.out.find("\"chunk_spins\""); at != std::string::npos; at = r.out.find("\"chunk_spins\"", at + 1)) ++sheets;
  EXPECT_EQ(sheets, 6u);
  const ToolRun text = run({"par", "--machine", "3", "--spins", "20000"});
  EXPECT_NE(text.out.find("PAR sheet: machines 3 and 7"), std::string::npos) << text.out.substr(0, 200);
  EXPECT_NE(text.out.find("Machines 3 and 7 share their mathematics"), std::string::npos);
}

TEST(Cli, DropDownMachinesHaveOneBandEverywhere) {
  const std::string svg = temp_path("drop.svg");
  const ToolRun json = run({"par", "--machine", "1", "--spins", "20000", "--format", "json", "--plot", svg});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_NE(json.out.find("\"rtp\":{\"all_levels\":"), std::string::npos);
  EXPECT_NE(json.out.find("\"specials_chance\":{\"all_levels\":1.0}"), std::string::npos);
  const ToolRun csv = run({"par", "--machine", "1", "--spins", "20000", "--format", "csv"});
  const ToolRun text = run({"par", "--machine", "1", "--spins", "20000"});
  FILE* f = fopen(svg.c_str(), "r");
  ASSERT_NE(f, nullptr);
  // Room for 1 MiB, then trimmed to the bytes actually read, so the searches below do not run over
  // padding.
  std::string picture(1 << 20, '\0');
  picture.resize(fread(picture.data(), 1, picture.size(), f));
  fclose(f);
  std::remove(svg.c_str());
  // Both spellings of the band names are looked for in all four outputs, since a key such as
  // levels_1_3 and a label such as levels 1-3 could each slip through in a different format.
  for (const std::string* out : std::initializer_list<const std::string*>{&json.out, &csv.out, &text.out, &picture}) {
    EXPECT_EQ(out->find("levels_1_3"), std::string::npos);
    EXPECT_EQ(out->find("levels 1-3"), std::string::npos);
    EXPECT_EQ(out->find("levels_10_45"), std::string::npos);
  }
  // The commas on both sides make this match whole CSV fields, not parts of longer names.
  EXPECT_NE(csv.out.find(",rtp,all_levels,"), std::string::npos);
  EXPECT_NE(text.out.find("\nall levels (specials on every paid spin"), std::string::npos);
  // Readable axes: titles and ticks a designer reads without a calculator.
  for (const char* label : {"share of paid spins (log scale)", "win of a paid spin, in total bets", ">1 in 1,000,000<",
                            ">all levels<"})
    EXPECT_NE(picture.find(label), std::string::npos) << label;
}

TEST(Cli, PartialRunsMergeIntoTheSheetOfOneRun) {
  // 300,000 spins are five chunks (the last one short); four processes take disjoint ranges.
  const std::vector<std::string> ranges = {"0:0", "1:2", "3:3", "4:4"};
  std::string cmd;
  std::vector<std::string> files;
  for (size_t i = 0; i < ranges.size(); ++i) {
    files.push_back(temp_path("part" + std::to_string(i) + ".json"));
    cmd += mzo::testing::targetShellCommand(binary()) + " par --machine 2 --spins 300000 --seed 12 --threads 1 --chunks " + ranges[i] +
           " --partial " + quote(files.back()) + " & ";
  }
  ASSERT_EQ(std::system((cmd + "wait").c_str()), 0);
  const ToolRun one = run({"par", "--machine", "2", "--spins", "300000", "--seed", "12", "--format", "json"});
  ASSERT_EQ(one.code, 0);
  std::vector<std::string> args = {"merge"};
  // Any order of the files.
  args.insert(args.end(), files.rbegin(), files.rend());
  args.insert(args.end(), {"--format", "json"});
  const ToolRun merged = run(args);
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(merged.out, one.out);
  const ToolRun text = run({"merge", files[0], files[1], files[2], files[3]});
  EXPECT_EQ(text.out, run({"par", "--machine", "2", "--spins", "300000", "--seed", "12"}).out);

  const ToolRun missing = run({"merge", files[0], files[2], files[3]});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("chunks 1:2 of the run's 0:4 are missing"), std::string::npos) << missing.err;
  const std::string overlap = temp_path("overlap.json");
  ASSERT_EQ(run({"par", "--machine", "2", "--spins", "300000", "--seed", "12", "--chunks", "2:3", "--partial", overlap}).code, 0);
  const ToolRun overlapping = run({"merge", files[0], files[1], overlap, files[3]});
  EXPECT_EQ(overlapping.code, 2);
  EXPECT_NE(overlapping.err.find("overlap"), std::string::npos) << overlapping.err;
  EXPECT_NE(overlapping.err.find("2:3"), std::string::npos) << overlapping.err;
  EXPECT_NE(overlapping.err.find("1:2"), std::string::npos) << overlapping.err;
  const std::string other = temp_path("other.json");
  ASSERT_EQ(run({"par", "--machine", "2", "--spins", "300000", "--seed", "13", "--chunks", "0:0", "--partial", other}).code, 0);
  const ToolRun foreign = run({"merge", other, files[1], files[2], files[3]});
  EXPECT_EQ(foreign.code, 2);
  EXPECT_NE(foreign.err.find("belongs to another run"), std::string::npos) << foreign.err;
  // A partial whose sums do not add up to its chunks is refused, not merged.
  FILE* in = fopen(files[0].c_str(), "r");
  ASSERT_NE(in, nullptr);
  std::string part(1 << 20, '\0');
  part.resize(fread(part.data(), 1, part.size(), in));
  fclose(in);
  const size_t at = part.find("\"spins\":32768");
  ASSERT_NE(at, std::string::npos);
  part.replace(at, std::strlen("\"spins\":32768"), "\"spins\":32769");
  const std::string tampered = temp_path("tampered.json");
  write_text(tampered, part);
  const ToolRun bad = run({"merge", tampered, files[1], files[2], files[3]});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("holds 65537 spins, its chunks 0:0 have 65536"), std::string::npos) << bad.err;
  std::remove(tampered.c_str());
  for (const std::string& f : files) std::remove(f.c_str());
  std::remove(overlap.c_str());
  std::remove(other.c_str());
}

}  // namespace
}  // namespace slotmath
