// The status and end texts of a run, as the window and the terminal show
// them.
#pragma once

#include <cstdint>
#include <string>

namespace tunecairn {

constexpr const char* kReadingDatabase = "Reading local database...";
constexpr const char* kReadingDirectories = "Reading disk directories...";
constexpr const char* kUpdatingTracks = "Updating track information...";
constexpr const char* kWritingDatabase = "Writing local database...";
constexpr const char* kWritingPluginData = "Writing Songbook data file...";
// In place of the writing steps when a run leaves both files as they were.
constexpr const char* kAlreadyUpToDate = "Songbook already up to date";
constexpr const char* kCheckingTunes = "Checking tune files...";
constexpr const char* kStopping = "Stopped - aborting...";
constexpr const char* kStoppedMessage = "Stopped - no data was changed!";
constexpr const char* kFinishedPrefix = "Finished - ";
// The end of a run that refused to begin; also what the window says while
// there is no account to run for.
constexpr const char* kMusicMissingMessage = "Music folder missing - no data was changed!";
constexpr const char* kNoAccountMessage = "No account yet - log in to the game once!";
constexpr const char* kMusicUnreadableMessage =
    "Music folder cannot be read - no data was changed!";
constexpr const char* kMusicEmptyMessage = "Music folder empty - no data was changed!";

// The end of a run refused for a missing Music folder: where it should be.
inline std::string MusicMissingMessage(const std::string& music) {
  return std::string(kMusicMissingMessage) + " Expected: \"" + music + "\"";
}

// Shown while another update of the same account holds its lock.
inline std::string WaitingMessage(const std::string& account) {
  return "Waiting for another update of " + account + "...";
}

// "Finished - N files checked!", the end message of a completed run; the
// wording is the same for one file.
inline std::string FinishedMessage(int32_t count) {
  return kFinishedPrefix + std::to_string(count) + " files checked!";
}

}  // namespace tunecairn
