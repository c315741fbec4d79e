// Where the Linux programs look for the game's documents folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "common/tunecairn_utils.h"
#include "platform/os.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::MakeDirs;
using testing::TempDir;
using testing::WriteFile;

class DocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "USER"}) {
      const char* old = getenv(v);
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("HOME", home_.Path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("USER", "player", 1);
  }
  void TearDown() override {
    for (auto& [k, v] : saved_) {
      if (v)
        setenv(k.c_str(), v->c_str(), 1);
      else
        unsetenv(k.c_str());
    }
  }
  std::string H(const std::string& rel) { return home_ / rel; }
  void Game(const std::string& docs) { MakeDirs(docs + "/The Lord of the Rings Online"); }

  TempDir home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

const char kProton[] = "/steamapps/compatdata/212500/pfx/drive_c/users/steamuser/Documents/";

TEST_F(DocumentsTest, CandidatesComeInTheDocumentedOrder) {
  WriteFile(H(".config/user-dirs.dirs"), "# x\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  MakeDirs(H(".local/share/Steam/steamapps"));
  WriteFile(H(".local/share/Steam/steamapps/libraryfolders.vdf"),
            "\"libraryfolders\" { \"0\" { \"path\" \"" + H("lib2") + "/\" } }");
  MakeDirs(H(".var/app/com.valvesoftware.Steam/.local/share/Steam"));
  MakeDirs(H("Games/lotro/drive_c/users/me"));
  const std::vector<std::string> expected = {
      H("Dokumente/"),
      H("Documents/"),
      H(".local/share/Steam") + kProton,
      H("lib2") + kProton,
      H(".var/app/com.valvesoftware.Steam/.local/share/Steam") + kProton,
      H("Games/lotro/drive_c/users/me/Documents/"),
      H(".wine/drive_c/users/player/Documents/"),
  };
  EXPECT_EQ(os::DocumentsCandidates(), expected);
}

TEST_F(DocumentsTest, TheFirstCandidateHoldingTheGameWins) {
  EXPECT_EQ(os::PersonalFolderPath(), "");
  Game(H(".wine/drive_c/users/player/Documents"));
  EXPECT_EQ(os::PersonalFolderPath(), H(".wine/drive_c/users/player/Documents/"));
  MakeDirs(H(".steam/steam"));
  Game(H(".steam/steam") + kProton);
  EXPECT_EQ(os::PersonalFolderPath(), H(".steam/steam") + kProton);
  Game(H("Documents"));
  EXPECT_EQ(os::PersonalFolderPath(), H("Documents/"));
}

TEST_F(DocumentsTest, BrokenLibraryFileIsIgnored) {
  MakeDirs(H(".steam/steam/steamapps"));
  WriteFile(H(".steam/steam/steamapps/libraryfolders.vdf"), "\"path\" \"unterminated");
  Game(H(".steam/steam") + kProton);
  EXPECT_EQ(os::PersonalFolderPath(), H(".steam/steam") + kProton);
}

TEST_F(DocumentsTest, OverrideTakesThePlaceOfTheSearch) {
  SetDocumentsFolder(H("mine"));
  EXPECT_EQ(MusicFolderPath(), H("mine/The Lord of the Rings Online/Music"));
  EXPECT_EQ(PluginDataFolderPath(), H("mine/The Lord of the Rings Online/PluginData"));
  SetDocumentsFolder("");
}

}  // namespace
}  // namespace tunecairn
