// The main window's layout at 96 dots per inch: one table that the Win32 and
// the FLTK windows both build from. Positions are relative to the client
// area's top left corner.
#pragma once

#include <cstdio>
#include <string>

namespace tunecairn::layout {

struct Box {
  int left, top, width, height;
  const char* text;
};

constexpr int kClientWidth = 352;
constexpr int kClientHeight = 145;
constexpr int kFontHeight = 11;  // "MS Sans Serif", 8 point at 96 dpi

constexpr Box kGauge{40, 88, 273, 21, ""};
constexpr Box kLabelAccount{40, 8, 43, 13, "Account:"};
constexpr Box kLabelVersion{4, 112, 21, 13, "v1.4"};
constexpr Box kLabelClick{268, 112, 81, 13, "click here for info"};
constexpr Box kButtonStartStop{236, 26, 75, 25, "&Start"};
constexpr Box kComboBoxAccount{40, 28, 177, 21, ""};
constexpr Box kStatusBar{0, 126, 352, 19, ""};
// Only where the player may choose the game folder (the Linux window).
constexpr Box kButtonFolder{316, 26, 30, 25, "..."};
constexpr Box kCheckBoxIgnore{40, 60, 213, 17, "&Ignore 1-hour daylight saving time offset"};

// The gauge's centred text, "42%".
inline std::string GaugeText(int progress) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d%%", progress);
  return buf;
}

// A length at 96 dpi scaled to `dpi`, rounded.
constexpr int Scale(int length, int dpi) { return (length * dpi + 48) / 96; }

}  // namespace tunecairn::layout
