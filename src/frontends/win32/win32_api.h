// The Win32 headers as the window program uses them. Texts are bytes: only
// the ...A functions are called and UNICODE is never defined.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace tunecairn {

// The main window's class: the keeper brings that window forward.
constexpr char kMainClass[] = "TunecairnMainWindow";

}  // namespace tunecairn
