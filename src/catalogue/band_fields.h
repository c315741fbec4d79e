// The fields the Songbook's band edition filters by: a song's composer and
// transcriber, read from its tune file and kept in the local database as one
// text, and the line-up fields made from its tracks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tunecairn {

// A composer or transcriber is kept to this many bytes: no real name comes
// near, and the filter list of the plug-in must stay readable.
constexpr size_t kCreditLimit = 1024;

// The most tracks a line-up can name: one letter per player, "A" to "Z".
// A song with more gets no line-up fields (the parts filter hides it) rather
// than letters the plug-in does not know.
constexpr int32_t kLineUpLimit = 26;

// A song's composer and transcriber as one text: "%" composer "%"
// transcriber, either possibly empty. Never empty itself, so that it tells
// a song whose file was read for them from one that was not. Neither part
// can hold a "%": the header reader cuts comments there.
std::string CreditsText(std::string_view composer, std::string_view transcriber);
// The two parts of a credits text; false when `text` is not one as
// CreditsText makes it (each part normalised as a title is).
bool SplitCredits(std::string_view text, std::string_view& composer,
                  std::string_view& transcriber) noexcept;

// Collects a tune file's credits from its header lines (as ForEachTuneHeader
// gives them with credits asked for): the composer from the first
// "%%song-composer" line with a text, else the first such "C:" line; the
// transcriber likewise from "%%song-transcriber", else "Z:". Texts are cut
// at their "%" and normalised as titles are.
class CreditsRule {
 public:
  void Line(char kind, std::string_view rest);
  std::string Text() const;

 private:
  std::string composer_[2], transcriber_[2];  // [0] the directive's, [1] the field's
};

// Appends the band edition's lines of a song block (after its "Filename"
// line, each ending with a comma): "Artist" and "Transcriber" where the
// credits hold them, "Partcounts" and "Setups" for the line-up of one
// player per track. Nothing for a `credits` that is no credits text.
void AppendBandFields(std::string& out, std::string_view credits, int32_t tracks);

// Calls `offer(text)` for each text AppendBandFields writes for a song,
// keys included, so that the game's limit counts them; each text outlives
// the call (a literal, or a part of `credits`).
template <class Offer>
void ForEachBandText(std::string_view credits, int32_t tracks, Offer&& offer);

// The line-up letters of `tracks` players: "A", "AB", ... ; empty beyond
// kLineUpLimit or below 1.
std::string_view LineUpLetters(int32_t tracks) noexcept;

template <class Offer>
void ForEachBandText(std::string_view credits, int32_t tracks, Offer&& offer) {
  std::string_view composer, transcriber;
  if (!SplitCredits(credits, composer, transcriber)) return;
  if (!composer.empty()) {
    offer(std::string_view("Artist"));
    offer(composer);
  }
  if (!transcriber.empty()) {
    offer(std::string_view("Transcriber"));
    offer(transcriber);
  }
  const std::string_view all = LineUpLetters(tracks);
  if (all.empty()) return;
  offer(std::string_view("Partcounts"));
  offer(std::string_view(all.substr(all.size() - 1)));
  offer(std::string_view("Setups"));
  offer(all);
}

}  // namespace tunecairn
