// ondavi_make_sounds FOLDER: writes the app's generated tones as WAV files into a resources
// folder (the build runs it for the ondavi program). A file that exists is written again.

#include <cstdio>
#include <string>

#include "app/shell/shipped_sounds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s RESOURCES_FOLDER\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!app::ShippedSounds::WriteAll(argv[1], &error)) {
    std::fprintf(stderr, "ondavi_make_sounds: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
