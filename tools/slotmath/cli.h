#pragma once
// The mzo-slot command line: eval, spin, par, merge and export. Output goes to the given streams
// so that the commands can be driven in process as well as from the binary.

#include <cstdio>
#include <string>
#include <vector>

namespace slotmath {

// Returns the process exit code: 0 success, 2 bad arguments, 1 failure.
int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

std::string usage_text();

}  // namespace slotmath
