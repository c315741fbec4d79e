// Start-up options shared by the window programs.
#pragma once

#include <string>

namespace tunecairn {

struct GuiOptions {
  std::string documents;  // --documents DIR; empty: the system's folder
  int pass_delay_ms = 0;  // TUNECAIRN_PASS_DELAY_MS: slows the refresh pass for window tests
  std::string error;      // a usage error, shown in the error box
};

GuiOptions ParseGuiOptions(int argc, const char* const* argv, const char* delay_env);

// Sets the documents folder for the window logic; returns the status text to
// show before any run when the game's folder cannot be found, else "".
std::string PrepareDocuments(const GuiOptions& options);

class MainView;
class TFormTunecairnMain;

// The window programs' start-up after the window exists, before it is shown:
// a usage error in the error box, the documents folder, the window logic's
// creation handler, and the status line when the game's folder is missing.
void StartWindowLogic(TFormTunecairnMain& form, MainView& view, const GuiOptions& options);

}  // namespace tunecairn
