#include "gamefolders/steam_library.h"

#include <gtest/gtest.h>

namespace tunecairn {
namespace {

TEST(LibraryFolders, ReadsEveryPathTolerantly) {
  struct Case {
    const char* what;
    std::string vdf;
    std::vector<std::string> paths;
  } cases[] = {
      {"usual file",
       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/me/.local/share/Steam\"\n"
       "\t\t\"apps\"\n\t\t{\n\t\t\t\"212500\"\t\t\"123\"\n\t\t}\n\t}\n\t\"1\"\n\t{\n"
       "\t\t\"path\"\t\t\"/mnt/games/Steam Library\"\n\t}\n}\n",
       {"/home/me/.local/share/Steam", "/mnt/games/Steam Library"}},
      {"escaped backslashes", "\"path\" \"D:\\\\Games\\\\Steam\"", {"D:\\Games\\Steam"}},
      {"key case", "\"Path\" \"/x\"", {"/x"}},
      {"truncated value", "\"path\" \"/a\" \"path\" \"/b", {"/a"}},
      {"key before a block", "\"path\" { \"path\" \"/c\" }", {"/c"}},
      {"comments", "// \"path\" \"/no\"\n\"path\" \"/yes\"", {"/yes"}},
      {"empty", "", {}},
      {"binary junk", std::string("\x01\x02\"\xff{", 5), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseLibraryFolderPaths(c.vdf), c.paths);
  }
}

}  // namespace
}  // namespace tunecairn
