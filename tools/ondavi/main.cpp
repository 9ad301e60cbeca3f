// The app host: runs the engine's frame loop and the device layer's roads.
#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv) {
  CLI::App app{"ondavi: the sensor toothbrush companion, running on a virtual brush and a local backend"};
  app.require_subcommand(0, 1);
  auto* run = app.add_subcommand("run", "Run the embedded default road");
  CLI11_PARSE(app, argc, argv);
  (void)run;
  std::printf("ondavi: nothing to run yet.\n");
  return 0;
}
