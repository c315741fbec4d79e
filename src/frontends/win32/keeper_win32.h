// tunecairn.exe --background: the keeper in the notification area, and what
// the window needs of it (its system menu starts and ends the keeper).
#pragma once

#include "frontends/win32/win32_api.h"

#include <string>

namespace tunecairn {

struct GuiOptions;

// Runs the keeper until Quit, WM_CLOSE or the end of the session; ends at
// once (0) when this user has a keeper already.
int RunKeeper(HINSTANCE instance, const GuiOptions& options);

// Starts this program as the keeper (with `--documents` when not empty).
// False with the system's reason in `error`.
bool StartKeeper(const std::string& documents, std::string& error);
// Asks every keeper of this session to end, as Quit does.
void QuitKeeper();

// Starts this program with its window, or brings the open window forward.
void OpenWindowProgram(const std::string& documents);

}  // namespace tunecairn
