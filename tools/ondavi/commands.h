#pragma once
// The subcommands of the program. Each returns the exit code (0 success, 1 refused input or
// failed road); usage errors (2) are CLI11's.

#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace ondavi_tool {

// Adds the subcommand with its options to `app`; the callback sets `*exitCode`.
void AddApp(CLI::App& app, int* exitCode);
void AddDecodeMemory(CLI::App& app, int* exitCode);
void AddFlash(CLI::App& app, int* exitCode);
void AddParseFirmware(CLI::App& app, int* exitCode);
void AddReplay(CLI::App& app, int* exitCode);
void AddRun(CLI::App& app, int* exitCode);

// The embedded default road (what `ondavi` without a subcommand does).
int RunDefault();

}  // namespace ondavi_tool
