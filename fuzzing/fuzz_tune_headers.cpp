// Arbitrary bytes as a tune file: the header reader gives at least one track,
// each title normalised.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalogue/tunecairn_song.h"
#include "common/text.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = FuzzScratch("music");
  static bool made = false;
  if (!made) {
    mkdir(dir.c_str(), 0700);
    made = true;
  }
  if (FILE* f = std::fopen((dir + "/t.abc").c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  tunecairn::TSong song;
  song.FilePath = "/";
  song.FileName = "t.abc";
  song.ReadTuneHeaders(dir);
  if (song.TrackCount() < 1) std::abort();
  for (int32_t i = 0; i < song.TrackCount(); ++i) {
    const std::string& name = song.Tracks[i].Name;
    if (name.find_first_of("\"\\\r\n") != std::string::npos) std::abort();
    if (!name.empty() &&
        (tunecairn::IsBlankByte(name.front()) || tunecairn::IsBlankByte(name.back())))
      std::abort();
  }
  return 0;
}
