#pragma once
// A program of this build started by a test. On a cross build the tests themselves run under
// the target's emulator (qemu-user, named by MZO_TARGET_EMULATOR, which CTest sets there), and
// with no binfmt registered a child of the target's must be started through it too.
#include <cstdlib>
#include <string>
#include <vector>

namespace mzo::testing {

// The argument vector that runs `program`: the emulator first when there is one.
inline std::vector<std::string> targetCommand(const std::string& program) {
  std::vector<std::string> argv;
  const char* emulator = std::getenv("MZO_TARGET_EMULATOR");
  if (emulator && *emulator) argv.push_back(emulator);
  argv.push_back(program);
  return argv;
}

// The same as shell words, each quoted, for popen and system.
inline std::string targetShellCommand(const std::string& program) {
  std::string line;
  for (const std::string& word : targetCommand(program)) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += (line.empty() ? "" : " ") + q + "'";
  }
  return line;
}

}  // namespace mzo::testing
