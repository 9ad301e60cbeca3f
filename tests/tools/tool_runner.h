#pragma once
// Runs the built program with arguments and collects its exit code, stdout and stderr.

#include <string>
#include <vector>

namespace tooltest {

struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
  // The lines of stdout, without their line ends.
  std::vector<std::string> Lines() const;
};

// The program built beside the tests: <build>/tools/ondavi.
std::string ProgramPath();
// A file of tests/tools/fixtures.
std::string Fixture(const std::string& name);

// Runs the program with these arguments (no shell: every argument is passed as it is).
RunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

}  // namespace tooltest
