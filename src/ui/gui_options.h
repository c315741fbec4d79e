// Start-up options shared by the window programs.
#pragma once

#include <string>

namespace tunecairn {

struct GuiOptions {
  std::string documents;    // --documents DIR; empty: the game-folder search
  int pass_delay_ms = 0;    // TUNECAIRN_PASS_DELAY_MS: slows the refresh pass for window tests
  bool help = false;        // --help: print the usage and end
  bool version = false;     // --version: print the version and end
  bool background = false;  // --background: the keeper, with no window
  std::string error;        // a usage error, shown in the error box
};

GuiOptions ParseGuiOptions(int argc, const char* const* argv, const char* delay_env);

// The texts --help and --version print.
std::string GuiHelpText();
std::string GuiVersionText();

class MainView;
class TFormTunecairnMain;

// The window programs' start-up after the window exists, before it is shown:
// a usage error in the error box, the documents folder (--documents, else the
// game-folder search), the window logic's creation handler, the game-folder
// chooser offered, and the status line saying which game folder is used, or
// that none was found and how to choose one.
void StartWindowLogic(TFormTunecairnMain& form, MainView& view, const GuiOptions& options);

}  // namespace tunecairn
