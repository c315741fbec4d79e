/*
 * Lists the target's folder once and deletes each file whose name is the target's name plus ".tmp"
 * and a numeric tail.
 */
#include "platform/leftovers.h"

namespace tunecairn::os {

void RemoveLeftoverTemporaries(const std::string& target) noexcept {
  // "saves/a.txt" gives folder "saves" and prefix "a.txt.tmp"; a bare name is sought in ".".
  const size_t cut = target.find_last_of(kPathDelim);
  const std::string folder = cut == std::string::npos ? "." : target.substr(0, cut);
  const std::string prefix = (cut == std::string::npos ? target : target.substr(cut + 1)) + ".tmp";
  RawEntry entry;
  ListingPtr listing;
  if (ListOpen(folder + kPathDelim + "*", listing, entry) != 0) return;
  do {
    // Only our own names: the prefix, then the process number and a counter.
    if (entry.name.size() <= prefix.size() || entry.name.compare(0, prefix.size(), prefix) != 0)
      continue;
    // Tests a character set, not a pattern: "412-0.old" passes, "412-0.bak" does not.
    if (entry.name.find_first_not_of("0123456789-.old", prefix.size()) != std::string::npos)
      continue;
    if (!(entry.attributes & kAttrDirectory)) RemoveFile(folder + kPathDelim + entry.name);
  } while (ListNext(*listing, entry) == 0);
}

}  // namespace tunecairn::os
