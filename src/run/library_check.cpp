#include "run/library_check.h"

#include <algorithm>

#include "catalogue/tunecairn_song_list.h"
#include "common/text.h"
#include "run/status_texts.h"

namespace tunecairn {

namespace {

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    if (len == 2 && c < 0xC2) return false;  // overlong
    i += len;
  }
  return true;
}

bool HasNonAscii(const std::string& s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::vector<std::string> CheckLibrary(const RunHooks& hooks, std::string& summary, bool& stopped) {
  if (hooks.status) hooks.status(kReadingDirectories);
  auto scanned = TSongList::CreateByScan();
  if (hooks.status) hooks.status(kCheckingTunes);
  std::vector<std::string> findings;
  enum Kind { kUnreadable, kNoNumber, kNoTitle, kTwice, kBadUtf8, kNonAscii, kChanged, kKinds };
  static const char* const kNames[kKinds] = {
      "unreadable",      "without X: line", "untitled tunes", "repeated numbers",
      "not valid UTF-8", "non-ASCII names", "changed titles"};
  int counts[kKinds] = {};
  int files_with_findings = 0;
  const int32_t n = scanned->Count();
  stopped = EachFileUntilStopped(n, hooks, [&](int32_t i) {
    const TSong& s = (*scanned)[i];
    const std::string where = s.FilePath + s.FileName;
    std::vector<std::string> found;
    auto note = [&](Kind k, const std::string& text) {
      ++counts[k];
      found.push_back(where + ": " + text);
    };
    if (HasNonAscii(where))
      note(kNonAscii, "the name has non-ASCII bytes; the plug-ins cannot play such a file");
    if (!ValidUtf8(where)) note(kBadUtf8, "the name is not valid UTF-8");
    struct Tune {
      int32_t id;
      std::string raw;  // the title line's text, trimmed
    };
    std::vector<Tune> tunes;
    int numbers = 0;
    bool readable = true;
    TuneHeaderRule rule(
        [&](int32_t id, bool numbered) {
          numbers += numbered;
          tunes.push_back({id, ""});
        },
        [&](std::string_view title) { tunes.back().raw = Trim(title); });
    try {
      ForEachTuneHeader(s.FullPath(),
                        [&rule](char kind, std::string_view rest) { rule.Line(kind, rest); });
    } catch (const std::exception& e) {
      note(kUnreadable, std::string("cannot be read: ") + e.what());
      readable = false;
    }
    if (readable) {
      if (numbers == 0) note(kNoNumber, "no X: line; the file shows as one tune numbered 1");
      std::vector<int32_t> seen;
      for (const Tune& t : tunes) {
        const std::string id = std::to_string(t.id);
        TTrack normalised(t.id);
        normalised.SetName(t.raw);
        if (normalised.Name.empty()) note(kNoTitle, "tune X:" + id + " has no title");
        if (std::find(seen.begin(), seen.end(), t.id) != seen.end())
          note(kTwice, "tune number " + id + " appears more than once");
        seen.push_back(t.id);
        if (!ValidUtf8(t.raw)) note(kBadUtf8, "the title of tune X:" + id + " is not valid UTF-8");
        if (normalised.Name != t.raw)
          note(kChanged, "the title of tune X:" + id + " is changed to \"" + normalised.Name +
                             "\" (quotes, backslashes or line ends)");
      }
    }
    if (!found.empty()) ++files_with_findings;
    for (auto& f : found) findings.push_back(std::move(f));
  });
  summary = std::to_string(findings.size()) + " findings in " +
            std::to_string(files_with_findings) + " of " + std::to_string(n) + " files";
  std::string parts;
  for (int k = 0; k < kKinds; ++k)
    if (counts[k])
      parts += (parts.empty() ? "" : ", ") + std::to_string(counts[k]) + " " + kNames[k];
  if (!parts.empty()) summary += " (" + parts + ")";
  return findings;
}

}  // namespace tunecairn
