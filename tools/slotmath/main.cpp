/*
 * Passes the command-line arguments, without the program name, to run_cli and returns its result.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return slotmath::run_cli(args, stdout, stderr);
}
