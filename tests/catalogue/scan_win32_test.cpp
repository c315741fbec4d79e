// What the scan skips on Windows: hidden and system entries.
#include <gtest/gtest.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "catalogue/tunecairn_song_list.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(ScanWin32, SkipsHiddenAndSystemEntriesButTakesReadOnlyAndArchive) {
  TempDir dir;
  for (const char* f : {"plain.abc", "hidden.abc", "system.abc", "readonly.abc", "archive.abc",
                        "HiddenFolder/in.abc", "SystemFolder/in.abc", "Open/in.abc"})
    WriteFile(dir / ("Music/" + std::string(f)), "X:1\r\n");
  auto attr = [&dir](const char* rel, DWORD a) {
    ASSERT_TRUE(SetFileAttributesA((dir / ("Music/" + std::string(rel))).c_str(), a));
  };
  attr("hidden.abc", FILE_ATTRIBUTE_HIDDEN);
  attr("system.abc", FILE_ATTRIBUTE_SYSTEM);
  attr("readonly.abc", FILE_ATTRIBUTE_READONLY);
  attr("archive.abc", FILE_ATTRIBUTE_ARCHIVE);
  attr("HiddenFolder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
  attr("SystemFolder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM);
  const std::string music = dir / "Music";
  auto list = TSongList::CreateByScan(music);
  std::vector<std::string> got;
  for (int i = 0; i < list->Count(); ++i) got.push_back((*list)[i].FilePath + (*list)[i].FileName);
  EXPECT_EQ(got, (std::vector<std::string>{"/archive.abc", "/plain.abc", "/readonly.abc",
                                           "/Open/in.abc"}));
  attr("readonly.abc", FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace tunecairn
