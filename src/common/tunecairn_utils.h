// Small helpers: game folders, comment stripping and the database's time
// stamp text.
#pragma once

#include <string>
#include <string_view>

#include "common/date_time.h"

namespace tunecairn {

constexpr int CSIDL_PERSONAL = 5;
constexpr const char* kGameFolderName = "The Lord of the Rings Online";

// The path of a shell folder, ending in the path separator, or the empty text
// when the system cannot name it. Only CSIDL_PERSONAL is supported; a folder
// set by SetDocumentsFolder takes its place.
std::string SpecialFolderPath(int folder_id);

// Makes SpecialFolderPath(CSIDL_PERSONAL) answer `path` (a separator is
// appended when missing). An empty path goes back to the system's folder.
void SetDocumentsFolder(const std::string& path);

// Documents path + "The Lord of the Rings Online" + separator + "Music" /
// "PluginData". Each call asks for the documents path anew.
std::string MusicFolderPath();
std::string PluginDataFolderPath();

// The line up to its first "%", trimmed.
std::string_view StripComment(std::string_view line) noexcept;

// Value of a time stamp text "yyyy-mm-dd hh:nn:ss", read from fixed positions
// (separators are not looked at; double quotes are removed first). Throws
// EConvertError naming the date and time when they are not valid.
TDateTime ParseDateTimeText(std::string_view text);

// "yyyy-mm-dd hh:nn:ss" with the given time separator; fractions of a second
// are dropped.
std::string DateTimeToText(TDateTime value, char time_separator);
void AppendDateTimeText(std::string& out, TDateTime value, char time_separator);

}  // namespace tunecairn
