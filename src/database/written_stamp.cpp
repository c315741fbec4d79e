/*
 * Turns a stamp of two files' states into one line of text and back. Format is the single
 * definition of that line: KeepStamp writes its result, and ReadStamp accepts a file only if
 * formatting the parsed values gives the same bytes again. TakeStamp fills a stamp from the files
 * on disk, and the caller adds the fit numbers before keeping it. Failures come back as false or
 * as a removed stamp, not as exceptions.
 */
#include "database/written_stamp.h"

#include <cinttypes>
#include <cstdio>
#include <exception>

namespace tunecairn {

namespace {

// A tag and a version first: a stamp of another form is not read at all.
constexpr const char* kTag = "tunecairn-written 1";
constexpr size_t kLongest = 512;

// Fifteen numbers of at most 20 characters, each after a space, plus the 19-byte tag and CR LF
// make at most 336 bytes, so kLongest leaves room. The field order must match the sscanf in
// ReadStamp.
std::string Format(const WrittenStamp& s) {
  char text[kLongest];
  const auto& d = s.database;
  const auto& p = s.plugin;
  std::snprintf(text, sizeof text,
                "%s %" PRId32 " %" PRIu32 " %" PRId32 " %" PRId64 " %" PRId64 " %" PRIu64
                " %" PRId64 " %" PRId64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64
                " %" PRIu64 " %" PRIu64 "\r\n",
                kTag, s.songs, s.form, s.fit_songs, s.fit_constants, s.fit_needed, d.size,
                d.written, d.changed, d.volume, d.index, p.size, p.written, p.changed, p.volume,
                p.index);
  return text;
}

}  // namespace

bool TakeStamp(const std::string& database_path, const std::string& plugin_path, int32_t songs,
               uint32_t form, WrittenStamp& out) noexcept {
  out = WrittenStamp();
  out.songs = songs;
  out.form = form;
  return os::VersionOf(database_path, out.database) && os::VersionOf(plugin_path, out.plugin);
}

bool ReadStamp(const std::string& path, WrittenStamp& out) noexcept {
  try {
    if (!os::FileExists(path)) return false;
    os::InputFile file(path, /*open_error=*/false);
    char text[kLongest];
    size_t used = 0;
    while (used < sizeof text) {
      const size_t got = file.Read(text + used, sizeof text - used);
      if (got == 0) break;
      used += got;
    }
    // A full buffer may hold only the beginning of a longer file, so it is refused.
    if (used == sizeof text) return false;
    WrittenStamp s;
    auto& d = s.database;
    auto& p = s.plugin;
    // The copy gives sscanf the terminating null that the raw buffer lacks.
    const std::string whole(text, used);
    // Read back and formatted again: only a stamp exactly as written counts.
    if (std::sscanf(whole.c_str(),
                    "tunecairn-written 1 %" SCNd32 " %" SCNu32 " %" SCNd32 " %" SCNd64 " %" SCNd64
                    " %" SCNu64 " %" SCNd64 " %" SCNd64 " %" SCNu64 " %" SCNu64 " %" SCNu64
                    " %" SCNd64 " %" SCNd64 " %" SCNu64 " %" SCNu64,
                    &s.songs, &s.form, &s.fit_songs, &s.fit_constants, &s.fit_needed, &d.size,
                    &d.written, &d.changed, &d.volume, &d.index, &p.size, &p.written, &p.changed,
                    &p.volume, &p.index) != 15 ||
        Format(s) != whole)
      return false;
    // Assigned only after the checks, so a failed read leaves the caller's stamp as it was.
    out = s;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void KeepStamp(const std::string& path, const WrittenStamp& stamp) noexcept {
  try {
    os::AtomicFile file(path, /*keep_when_same=*/true);
    file.Write(Format(stamp));
    file.Commit();
  } catch (const std::exception&) {
    ForgetStamp(path);
  }
}

void ForgetStamp(const std::string& path) noexcept {
  // KeepStamp may come here before any stamp exists, hence the look first.
  if (os::FileExists(path)) os::RemoveFile(path);
}

}  // namespace tunecairn
