// ondavi: the brush console. It runs the device layer's roads (connect, play, read the stored
// sessions, upload, update the firmware) against a virtual brush and a local backend, and
// offers offline tools for brush memory images, firmware images and sensor captures.
//
// Exit codes: 0 success, 1 a refused input or a failed road, 2 a usage error.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <unistd.h>

#include "tools/ondavi/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"ondavi: the sensor toothbrush console, on a virtual brush and a local device-data backend.\n"
               "Without a subcommand it runs the default road (the same as 'ondavi run')."};
  app.require_subcommand(0, 1);
  int exitCode = 0;
  ondavi_tool::AddRun(app, &exitCode);
  ondavi_tool::AddDecodeMemory(app, &exitCode);
  ondavi_tool::AddParseFirmware(app, &exitCode);
  ondavi_tool::AddReplay(app, &exitCode);
  ondavi_tool::AddFlash(app, &exitCode);
  ondavi_tool::AddApp(app, &exitCode);
  try {
    app.parse(argc, argv);
    if (app.get_subcommands().empty()) exitCode = ondavi_tool::RunDefault();
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ondavi: %s\n", e.what());
    exitCode = 1;
  }
  // Worker threads of the device layer may still be winding down; the process ends here
  // without running static destructors under them.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exitCode);
}
