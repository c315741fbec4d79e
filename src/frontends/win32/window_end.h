// How both Windows programs' main windows end: a close request, the window's
// destruction, and the end of the session (log-off, shut-down), where the
// process may be ended as soon as the message is answered.
#pragma once

#include "frontends/win32/win32_api.h"

namespace tunecairn {

// True when `msg` is one of those, answered in `result`. `may_close()`
// stops what is under way and says whether `hwnd` may go now (else it goes
// when that has ended); the session's end is agreed to at once and, once it
// is certain, `may_close()` is asked too.
template <class MayClose>
bool WindowEndMessage(HWND hwnd, UINT msg, WPARAM wp, MayClose&& may_close, LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_CLOSE:
      if (may_close()) DestroyWindow(hwnd);
      return true;
    case WM_DESTROY:
      PostQuitMessage(0);
      return true;
    case WM_QUERYENDSESSION:
      result = TRUE;
      return true;
    case WM_ENDSESSION:
      if (wp) may_close();
      return true;
    default:
      return false;
  }
}

}  // namespace tunecairn
