// mzo-missions: tools for the line of missions. "check [DIR]" validates the data files.
#include <cstdio>
#include <string>

#include "missions/check.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "Usage: mzo-missions check [DIR] [--catalogue FOLDER] [--quiet]\n"
               "\n"
               "Checks DIR/tasks1.json ... DIR/tasks10.json and DIR/rewards.json (DIR: assets) against\n"
               "the rules of the line and the asset catalogue (default DIR/catalogue). Prints one line\n"
               "per fault. Exit status: 0 sound, 1 faults, 2 bad arguments.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != "check") return usage();
  std::string dir = "assets", catalogue;
  bool quiet = false, dirGiven = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--catalogue" && i + 1 < argc) catalogue = argv[++i];
    else if (arg == "--quiet") quiet = true;
    else if (!arg.empty() && arg[0] != '-' && !dirGiven) {
      dir = arg;
      dirGiven = true;
    } else {
      return usage();
    }
  }
  if (catalogue.empty()) catalogue = dir + "/catalogue";
  auto errors = mzo::missions_check::checkLine(dir, catalogue);
  for (const auto& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
  if (!errors.empty()) {
    std::fprintf(stderr, "mzo-missions: %zu fault(s) in the line of missions\n", errors.size());
    return 1;
  }
  if (!quiet) std::printf("mzo-missions: the line of missions in %s is sound\n", dir.c_str());
  return 0;
}
