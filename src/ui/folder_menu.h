// What the windows show of the game folders: the "..." menu's entries, the
// status line's text for the folder in use, and texts shortened in the
// middle to fit a width.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gamefolders/game_folders.h"
#include "run/account_files.h"

namespace tunecairn {

// One entry of the game-folder menu.
struct FolderMenuEntry {
  std::string documents;  // the folder the entry chooses
  std::string head;       // "Steam: 1 account (Anna), 2 tune files"
  bool in_use = false;    // the folder in use: marked
  bool unused = false;    // no account and no tunes: said so, never marked unless in use
};

// The entries for `candidates` (ranked), `in_use` marked; the folder in use
// is listed even when the search did not find it.
std::vector<FolderMenuEntry> FolderMenu(const std::vector<GameFolderCandidate>& candidates,
                                        const std::string& in_use);

// One of the menu's choices of the band edition's fields, after the folders.
struct BandFieldsMenuEntry {
  BandFieldsChoice choice = BandFieldsChoice::kAuto;
  std::string text;     // "Band edition's fields: automatic"
  bool in_use = false;  // the choice in use: marked
};

// The three choices, automatic first, `in_use` marked.
std::vector<BandFieldsMenuEntry> BandFieldsMenu(BandFieldsChoice in_use);

// The status line for the folder in use: "Game folder (Steam): PATH", or
// "Game folder: PATH" when no launcher is known for it.
std::string GameFolderStatus(const std::vector<GameFolderCandidate>& candidates,
                             const std::string& documents);

// `text` cut in its middle to "start...end" so that `width(result)` is at
// most `max_width`; the text itself when it fits. Never splits a UTF-8
// sequence; keeps at least the "..." when nothing else fits.
std::string ShortenMiddle(std::string_view text, int max_width,
                          const std::function<int(std::string_view)>& width);

}  // namespace tunecairn
