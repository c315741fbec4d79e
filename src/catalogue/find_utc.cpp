/*
 * Steps through a system listing until an entry passes the attribute filter, then copies its
 * fields into the caller's record. FindFirstUtc leaves the mask and handle in that record for
 * FindNextUtc to go on from. The record's destructor closes an enumeration still open.
 */
#include "catalogue/find_utc.h"

#include "common/date_time.h"

namespace tunecairn {

namespace {

constexpr uint32_t kExclusionBits = faHidden | faSysFile | faVolumeID | faDirectory;

int MatchingStep(TSearchRec& e) {
  // Tests the entry already in SystemData before stepping, so callers load one first.
  while (!TakeEntry(e.SystemData, e.ExcludeMask, e, e.Unusable)) {
    const int rc = os::ListNext(*e.Handle, e.SystemData);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace

bool TakeEntry(const os::RawEntry& raw, uint32_t exclude_mask, TSearchRec& out,
               std::vector<os::RawEntry>* unusable) {
  if (!raw.unusable.empty()) {
    // With faDirectory masked off, an unusable folder is recorded even when folders were not asked
    // for.
    if (unusable && !(raw.attributes & exclude_mask & ~faDirectory)) unusable->push_back(raw);
    return false;
  }
  if ((raw.attributes & exclude_mask) != 0) return false;
  out.DosTime = UnixSecondsToDos(raw.mtime_unix);
  // From 2 GiB up the result can be negative: 3221225472 becomes -1073741824.
  out.Size = static_cast<int32_t>(static_cast<uint32_t>(raw.size));
  out.Attributes = raw.attributes;
  out.EntryName = raw.name;
  return true;
}

uint32_t ExcludeMaskFor(uint32_t requested_attributes) noexcept {
  return ~requested_attributes & kExclusionBits;
}

TSearchRec::~TSearchRec() { FindCloseUtc(*this); }

int FindFirstUtc(const std::string& pattern, uint32_t requested_attributes, TSearchRec& entry) {
  // Lets a record be reused: its earlier enumeration ends before a new one opens.
  FindCloseUtc(entry);
  entry.ExcludeMask = ExcludeMaskFor(requested_attributes);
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
