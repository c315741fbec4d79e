// The end of the session (log-off, shut-down) as both Windows programs take
// it: agreed to at once; once it is certain, `end` stops what is under way,
// for the process may be ended as soon as the message is answered.
#pragma once

#include "frontends/win32/win32_api.h"

namespace tunecairn {

// True when `msg` is about the session's end, with its answer in `result`.
template <class End>
bool SessionEndMessage(UINT msg, WPARAM wp, End&& end, LRESULT& result) {
  if (msg == WM_QUERYENDSESSION) {
    result = TRUE;
    return true;
  }
  if (msg != WM_ENDSESSION) return false;
  if (wp) end();
  result = 0;
  return true;
}

}  // namespace tunecairn
