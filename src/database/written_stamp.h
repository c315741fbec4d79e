// What an account's two data files were when a run last left them, kept in
// a small file of its own beside them. A run that needs no change to the
// database and finds both files as they were left knows the data file holds
// what it would write, and neither formats nor compares it again.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os.h"

namespace tunecairn {

// The `form` of a data file made with the band edition's fields.
constexpr uint32_t kBandFieldsForm = 1;

struct WrittenStamp {
  int32_t songs = 0;  // in the database
  uint32_t form = 0;  // which optional fields the data file was made with
  // How many of them the data file holds, by the game's limit (counted once
  // for the database as it is).
  int32_t fit_songs = 0;
  int64_t fit_constants = 0, fit_needed = 0;
  os::FileVersion database, plugin;
  bool operator==(const WrittenStamp&) const = default;
};

// The two files as they are now; false when either is missing. The fit's
// fields are left to the caller.
bool TakeStamp(const std::string& database_path, const std::string& plugin_path, int32_t songs,
               uint32_t form, WrittenStamp& out) noexcept;
// The stamp kept at `path`; false when there is none, or one this version
// cannot read (then nothing is known, and the data file is made again).
bool ReadStamp(const std::string& path, WrittenStamp& out) noexcept;
// Keeps `stamp` at `path` (untouched when it holds that already). A stamp
// that cannot be written is removed, so that no older one stands for the
// files; neither failure fails the run: it only costs the next one its
// shortcut.
void KeepStamp(const std::string& path, const WrittenStamp& stamp) noexcept;
void ForgetStamp(const std::string& path) noexcept;

}  // namespace tunecairn
