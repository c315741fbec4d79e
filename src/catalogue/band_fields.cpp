#include "catalogue/band_fields.h"

#include "catalogue/tunecairn_track.h"
#include "common/text.h"
#include "platform/os.h"

namespace tunecairn {

namespace {

constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A part as the rule leaves it: normalised, within the limit, no "%".
bool CanonicalPart(std::string_view part) noexcept {
  if (part.size() > kCreditLimit) return false;
  if (part.empty()) return true;
  if (IsBlankByte(part.front()) || IsBlankByte(part.back())) return false;
  if (part.find_first_of("\"\r\n%") != std::string_view::npos) return false;
  // A backslash of its own, not the second byte of a two-byte character.
  return os::FindLastChar(part, '\\') == std::string_view::npos;
}

// A header text as a credit is kept: normalised as a title, cut at the
// limit on a whole character.
std::string CreditOf(std::string_view rest) {
  std::string text = NormalisedTitle(rest);
  if (text.size() <= kCreditLimit) return text;
  size_t end = 0;
  while (end < text.size()) {
    const size_t n = os::CharSize(text, end);
    if (end + n > kCreditLimit) break;
    end += n;
  }
  return Trim(std::string_view(text).substr(0, end));
}

void AppendField(std::string& out, const char* key, std::string_view value) {
  out += "\t\t\t[\"";
  out += key;
  out += "\"] = \"";
  AppendLuaText(out, value);
  out += "\",\r\n";
}

}  // namespace

std::string CreditsText(std::string_view composer, std::string_view transcriber) {
  std::string text;
  text.reserve(2 + composer.size() + transcriber.size());
  text += '%';
  text += composer;
  text += '%';
  text += transcriber;
  return text;
}

bool SplitCredits(std::string_view text, std::string_view& composer,
                  std::string_view& transcriber) noexcept {
  if (text.empty() || text.front() != '%') return false;
  const size_t second = text.find('%', 1);
  if (second == std::string_view::npos) return false;
  const std::string_view c = text.substr(1, second - 1), t = text.substr(second + 1);
  if (!CanonicalPart(c) || !CanonicalPart(t)) return false;
  composer = c;
  transcriber = t;
  return true;
}

void CreditsRule::Line(char kind, std::string_view rest) {
  std::string* slot = nullptr;
  switch (kind) {
    case 'c':
      slot = &composer_[0];
      break;
    case 'C':
      slot = &composer_[1];
      break;
    case 'z':
      slot = &transcriber_[0];
      break;
    case 'Z':
      slot = &transcriber_[1];
      break;
    default:
      return;
  }
  // The first line that says something counts; an empty one says nothing.
  if (slot->empty()) *slot = CreditOf(rest);
}

std::string CreditsRule::Text() const {
  const std::string& composer = composer_[0].empty() ? composer_[1] : composer_[0];
  const std::string& transcriber = transcriber_[0].empty() ? transcriber_[1] : transcriber_[0];
  return CreditsText(composer, transcriber);
}

std::string_view LineUpLetters(int32_t tracks) noexcept {
  if (tracks < 1 || tracks > kLineUpLimit) return std::string_view();
  return kLetters.substr(0, static_cast<size_t>(tracks));
}

void AppendBandFields(std::string& out, std::string_view credits, int32_t tracks) {
  std::string_view composer, transcriber;
  if (!SplitCredits(credits, composer, transcriber)) return;
  if (!composer.empty()) AppendField(out, "Artist", composer);
  if (!transcriber.empty()) AppendField(out, "Transcriber", transcriber);
  const std::string_view all = LineUpLetters(tracks);
  if (all.empty()) return;
  // The one line-up there is: every player on a part of their own.
  AppendField(out, "Partcounts", all.substr(all.size() - 1));
  out += "\t\t\t[\"Setups\"] =\r\n\t\t\t{\r\n\t\t\t\t[1] = \"";
  out += all;
  out += "\"\r\n\t\t\t},\r\n";
}

}  // namespace tunecairn
