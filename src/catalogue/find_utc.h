// Folder listing that keeps each entry's last-write time in UTC (as a DOS
// date-time) and skips entries whose attributes the caller did not ask for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os.h"

namespace tunecairn {

constexpr uint32_t faHidden = os::kAttrHidden;
constexpr uint32_t faSysFile = os::kAttrSystem;
constexpr uint32_t faVolumeID = os::kAttrVolumeId;
constexpr uint32_t faDirectory = os::kAttrDirectory;

// One enumeration in progress and the entry it stands on. The caller owns it
// for the whole enumeration.
struct TSearchRec {
  uint32_t DosTime = 0;  // UTC; date in the high 16 bits
  int32_t Size = 0;      // low 32 bits of the size
  uint32_t Attributes = 0;
  std::string EntryName;
  uint32_t ExcludeMask = 0;
  os::ListingPtr Handle;    // empty when no enumeration is open
  os::RawEntry SystemData;  // the system's data of the last entry
  // Where entries that cannot be used are put instead of being listed; they
  // are passed over silently when null.
  std::vector<os::RawEntry>* Unusable = nullptr;

  TSearchRec() = default;
  ~TSearchRec();
  TSearchRec(const TSearchRec&) = delete;
  TSearchRec& operator=(const TSearchRec&) = delete;
};

// Starts an enumeration of `pattern` and fills `entry` with the first entry
// that is not excluded. With requested_attributes 16 hidden, system and
// volume-label entries are skipped. Returns 0, or the system's error code
// with no enumeration left open.
int FindFirstUtc(const std::string& pattern, uint32_t requested_attributes, TSearchRec& entry);
// Moves to the next entry that is not excluded: 0, or the system's error
// code (the enumeration stays open).
int FindNextUtc(TSearchRec& entry);
// Ends the enumeration; does nothing when it is already closed.
void FindCloseUtc(TSearchRec& entry) noexcept;

// The rule FindNextUtc applies to each raw entry, for entries listed before:
// false when the entry is passed over (excluded by `exclude_mask`, or
// unusable: then put in `unusable` when given and not hidden or system);
// else `out`'s entry fields are filled from it.
bool TakeEntry(const os::RawEntry& raw, uint32_t exclude_mask, TSearchRec& out,
               std::vector<os::RawEntry>* unusable);
// The ExcludeMask FindFirstUtc uses for `requested_attributes`.
uint32_t ExcludeMaskFor(uint32_t requested_attributes) noexcept;

}  // namespace tunecairn
