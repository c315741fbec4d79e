#include "catalogue/find_utc.h"

#include "common/date_time.h"

namespace tunecairn {

namespace {

constexpr uint32_t kExclusionBits = faHidden | faSysFile | faVolumeID | faDirectory;

bool Skipped(TSearchRec& e) {
  if (!e.SystemData.unusable.empty()) {
    if (e.Unusable && !(e.SystemData.attributes & e.ExcludeMask & ~faDirectory))
      e.Unusable->push_back(e.SystemData);
    return true;
  }
  return (e.SystemData.attributes & e.ExcludeMask) != 0;
}

int MatchingStep(TSearchRec& e) {
  while (Skipped(e)) {
    const int rc = os::ListNext(*e.Handle, e.SystemData);
    if (rc != 0) return rc;
  }
  e.DosTime = UnixSecondsToDos(e.SystemData.mtime_unix);
  e.Size = static_cast<int32_t>(static_cast<uint32_t>(e.SystemData.size));
  e.Attributes = e.SystemData.attributes;
  e.EntryName = e.SystemData.name;
  return 0;
}

}  // namespace

TSearchRec::~TSearchRec() { FindCloseUtc(*this); }

int FindFirstUtc(const std::string& pattern, uint32_t requested_attributes, TSearchRec& entry) {
  FindCloseUtc(entry);
  entry.ExcludeMask = ~requested_attributes & kExclusionBits;
  const int rc = os::ListOpen(pattern, entry.Handle, entry.SystemData);
  if (rc != 0) return rc;
  const int match = MatchingStep(entry);
  if (match != 0) FindCloseUtc(entry);
  return match;
}

int FindNextUtc(TSearchRec& entry) {
  if (!entry.Handle) return 6;  // no enumeration open: an invalid handle
  const int rc = os::ListNext(*entry.Handle, entry.SystemData);
  if (rc != 0) return rc;
  return MatchingStep(entry);
}

void FindCloseUtc(TSearchRec& entry) noexcept { os::ListClose(entry.Handle); }

}  // namespace tunecairn
