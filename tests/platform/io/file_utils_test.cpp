#include "platform/storage/file_utils.h"
#include "platform/storage/atomic_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/log_capture.h"
#include "support/temp_dir.h"

using engine::FileUtils;
using mzo::testing::LogCapture;
using mzo::testing::TempDir;

namespace {

// Creates the parent folders first, since opening a stream doesn't. Binary mode keeps line ends as
// given, and the file is closed when the statement ends.
void writeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Restores the shared FileUtils after a test changes it.
struct FileUtilsState {
  FileUtilsState() : paths(FileUtils::shared().getSearchPaths()), root(FileUtils::shared().getResourceRoot()) {}
  // A destructor also runs when an ASSERT leaves the test early, so changed paths don't reach
  // later tests.
  ~FileUtilsState() {
    FileUtils::shared().setSearchPaths(paths);
    FileUtils::shared().setResourceRoot(root);
  }
  std::vector<std::string> paths;
  std::string root;
};

}  // namespace

// Relative search paths are taken below the resource root, absolute ones as they stand, and the
// root itself is tried last.
TEST(FileUtils, SearchPathsResolveInOrderThenTheRoot) {
  FileUtilsState keep;
  TempDir dir;
  writeFile(dir.file("res/hd/bg.png"), "hd");
  writeFile(dir.file("res/sd/bg.png"), "sd");
  writeFile(dir.file("res/sd/only_sd.png"), "sd only");
  writeFile(dir.file("res/plugins.json"), "{}");
  writeFile(dir.file("abs/extra.txt"), "abs");
  auto& files = FileUtils::shared();
  files.setResourceRoot(dir.file("res"));
  files.setSearchPaths({"hd", "sd"});
  files.addSearchPath(dir.file("abs"));
  files.addSearchPath("sd");  // already there: not added twice
  ASSERT_EQ(files.getSearchPaths().size(), 3u);

  // Both hd and sd hold a bg.png; hd comes first in the list and wins.
  EXPECT_EQ(files.fullPathForFilename("bg.png"), dir.str() + "res/hd/bg.png");
  EXPECT_EQ(files.fullPathForFilename("only_sd.png"), dir.str() + "res/sd/only_sd.png");
  EXPECT_EQ(files.fullPathForFilename("extra.txt"), dir.str() + "abs/extra.txt");
  // Lies in none of the three search paths, so it is found through the root.
  EXPECT_EQ(files.fullPathForFilename("plugins.json"), dir.str() + "res/plugins.json");
  EXPECT_EQ(files.fullPathForFilename("nothing.png"), "");
  // An absolute name that exists comes back unchanged, without a search.
  EXPECT_EQ(files.fullPathForFilename(dir.file("res/sd/bg.png")), dir.file("res/sd/bg.png"));

  // This call has no lasting effect, since the next one replaces the whole list with hd. The front
  // insert then gives sd, hd, and bg.png now resolves to the sd copy.
  files.addSearchPath("sd", /*front=*/false);
  files.setSearchPaths({"hd"});
  files.addSearchPath("sd", /*front=*/true);
  EXPECT_EQ(*files.getStringFromFile("bg.png"), "sd");
  EXPECT_TRUE(files.isFileExist("bg.png"));
  EXPECT_FALSE(files.isFileExist("hd"));
  EXPECT_TRUE(files.isDirectoryExist("hd"));
  EXPECT_TRUE(files.isDirectoryExist(dir.file("res")));
  EXPECT_FALSE(files.isFileExist(dir.file("res")));
}

TEST(FileUtils, ReadsTextAndBytesAndWritesAtomically) {
  TempDir dir;
  auto& files = FileUtils::shared();
  // The length is given because the text starts with a zero byte, at which a plain C string would
  // end. The 0xff and the CR LF would reveal any conversion on the way.
  std::string binary("\x00\x01\xff\r\n", 5);
  writeFile(dir.file("b.bin"), binary);
  auto bytes = files.getDataFromFile(dir.file("b.bin"));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), binary);
  EXPECT_EQ(*files.getStringFromFile(dir.file("b.bin")), binary);
  writeFile(dir.file("empty"), "");
  // An empty file gives a value holding an empty string and an absent one gives no value, so
  // callers can tell them apart.
  EXPECT_EQ(*files.getStringFromFile(dir.file("empty")), "");
  EXPECT_FALSE(files.getStringFromFile(dir.file("absent")));
  EXPECT_FALSE(files.getDataFromFile(dir.file("absent")));

  ASSERT_TRUE(files.writeStringToFile("first", dir.file("w.txt")));
  ASSERT_TRUE(files.writeStringToFile("second", dir.file("w.txt")));
  EXPECT_EQ(*files.getStringFromFile(dir.file("w.txt")), "second");
  size_t count = 0;
  // The folder holds b.bin, empty and w.txt; a leftover from either write would raise the count to
  // 4.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) count += e.is_regular_file();
  EXPECT_EQ(count, 3u) << "no temporary file may be left behind";
  LogCapture logs;
  // Writing doesn't create missing parent folders; it fails and logs.
  EXPECT_FALSE(files.writeStringToFile("x", dir.file("no/such/dir/w.txt")));
  EXPECT_TRUE(logs.contains("cannot write"));

  EXPECT_TRUE(files.createDirectory(dir.file("a/b/c")));
  EXPECT_TRUE(files.isDirectoryExist(dir.file("a/b/c")));
  // Creating a folder that is already there counts as success.
  EXPECT_TRUE(files.createDirectory(dir.file("a/b/c")));
}

// A name that resolves to a folder (or a pipe) is no file: nothing is read, nothing is
// allocated from a folder's seek position, nothing blocks on a pipe.
TEST(FileUtils, OnlyRegularFilesAreRead) {
  FileUtilsState keep;
  TempDir dir;
  writeFile(dir.file("res/hd/bg.png"), "hd");
  ASSERT_EQ(mkfifo(dir.file("res/pipe").c_str(), 0600), 0);
  auto& files = FileUtils::shared();
  files.setResourceRoot(dir.file("res"));
  files.setSearchPaths({"hd"});
  LogCapture logs;
  for (const std::string& name : std::vector<std::string>{".", "hd", "..", dir.file("res"), "/", "pipe"}) {
    EXPECT_FALSE(files.getDataFromFile(name)) << name;
    EXPECT_FALSE(files.getStringFromFile(name)) << name;
  }
  EXPECT_TRUE(logs.contains("is not a regular file"));
  EXPECT_EQ(*files.getStringFromFile("bg.png"), "hd");
}

TEST(FileUtils, WritablePathFollowsTheEnvironment) {
  TempDir dir;
  // nullptr stands for an unset variable and "" for one that is set but empty. The second and
  // third rows expect the same path, so an empty MZO_HOME is passed over like an unset one.
  struct Case {
    const char* mzoHome;
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const Case cases[] = {
      {"m", "x", "h", dir.str() + "m/"},
      {nullptr, "x", "h", dir.str() + "x/mzo/"},
      {"", "x", "h", dir.str() + "x/mzo/"},
      {nullptr, nullptr, "h", dir.str() + "h/.local/share/mzo/"},
  };
  // Copies the value, because the pointer from getenv may not survive a later setenv.
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto savedMzo = saved("MZO_HOME"), savedXdg = saved("XDG_DATA_HOME"), savedHome = saved("HOME");
  // Prefixes the temporary folder, except for "", which has to stay empty to test that case.
  auto put = [&](const char* name, const char* v) {
    if (v == nullptr)
      ::unsetenv(name);
    else
      ::setenv(name, *v ? (dir.str() + v).c_str() : "", 1);
  };
  for (const auto& c : cases) {
    put("MZO_HOME", c.mzoHome);
    put("XDG_DATA_HOME", c.xdg);
    put("HOME", c.home);
    auto& files = FileUtils::shared();
    files.setWritablePath("");  // back to the default
    std::string got = files.getWritablePath();
    EXPECT_EQ(got, c.expected);
    // The test doesn't create these folders, so getWritablePath() has to have done it.
    EXPECT_TRUE(std::filesystem::is_directory(got));
  }
  auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v)
      ::setenv(name, v->c_str(), 1);
    else
      ::unsetenv(name);
  };
  // EXPECT failures don't end the test, so a failing case above still reaches these calls.
  restore("MZO_HOME", savedMzo);
  restore("XDG_DATA_HOME", savedXdg);
  restore("HOME", savedHome);
  FileUtils::shared().setWritablePath(dir.file("w"));
  // A path set without a final slash is returned with one.
  EXPECT_EQ(FileUtils::shared().getWritablePath(), dir.str() + "w/");
  FileUtils::shared().setWritablePath("");
}

TEST(FileUtils, OutsideNamesCannotLeaveTheirFolder) {
  struct Case {
    // A std::string, so that the last case can carry a zero byte inside its three characters.
    std::string name;
    bool plain;       // allowSubfolders = false
    bool subfolders;  // allowSubfolders = true
  };
  // The cases treat a name as parts between slashes: an empty part, "." or ".." is refused, while
  // "..hidden" and "a..b" pass because the dots are just a piece of a longer part. "a/.." is
  // refused although it would stay inside.
  const Case cases[] = {
      {"asset.png", true, true},
      {"..hidden", true, true},
      {"a..b", true, true},
      {"img/asset.png", false, true},
      {"a/b/c.txt", false, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"../x", false, false},
      {"a/../../x", false, false},
      {"a/..", false, false},
      {"/etc/passwd", false, false},
      {"a//b", false, false},
      {"a/./b", false, false},
      {"a/", false, false},
      {"a\\..\\b", false, false},
      {std::string("a\0b", 3), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture logs;
    EXPECT_EQ(FileUtils::isSafeName(c.name, false), c.plain);
    EXPECT_EQ(FileUtils::isSafeName(c.name, true), c.subfolders);
    // A refused call logs one line: "asset.png" gives 0, "img/asset.png" 1 because only the plain
    // form is refused, and "../x" 2.
    size_t refusals = (c.plain ? 0 : 1) + (c.subfolders ? 0 : 1);
    EXPECT_EQ(logs.lines().size(), refusals);
    for (const auto& l : logs.lines()) EXPECT_NE(l.find("unsafe name"), std::string::npos);
  }
}

// The one way files are replaced: the target shows the old bytes until commit() and the
// whole new ones after; nothing is left behind either way.
TEST(AtomicFile, TargetChangesOnlyAtCommitAndNothingIsLeftBehind) {
  TempDir dir;
  const std::string target = dir.file("t.txt");
  std::ofstream(target) << "old";
  auto read = [](const std::string& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  {
    engine::AtomicFile file(target);
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_TRUE(file.write("new bytes", 9));
    // Read while the new bytes are already written, so they must be going somewhere other than the
    // target.
    EXPECT_EQ(read(target), "old");
  }  // dropped without commit
  EXPECT_EQ(read(target), "old");
  {
    // The second argument names the temporary file, which has to be gone after commit() for the
    // count of 1 below.
    engine::AtomicFile file(target, dir.file("t.part"));
    ASSERT_TRUE(file.write("new bytes", 9));
    ASSERT_TRUE(file.commit()) << file.error();
  }
  EXPECT_EQ(read(target), "new bytes");
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1u);
  // A target that cannot be replaced (a folder stands there) keeps everything as it was.
  std::filesystem::create_directory(dir.file("d"));
  std::ofstream(dir.file("d/inside")) << "kept";
  engine::AtomicFile blocked(dir.file("d"));
  // Writing succeeds because it touches the temporary file; the folder in the way matters first at
  // commit().
  ASSERT_TRUE(blocked.write("x", 1));
  EXPECT_FALSE(blocked.commit());
  EXPECT_NE(blocked.error().find("cannot move"), std::string::npos) << blocked.error();
  EXPECT_EQ(read(dir.file("d/inside")), "kept");
  entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file();
  // The count skips the folder and doesn't look inside it, leaving t.txt. As blocked is still
  // alive here, the failed commit() itself must have removed the temporary file.
  EXPECT_EQ(entries, 1u);
}
