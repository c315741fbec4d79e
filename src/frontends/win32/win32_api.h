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
