// What a run would change, without writing anything.
#pragma once

#include <string>
#include <vector>

#include "run/update_run.h"

namespace tunecairn {

struct DryRunReport {
  // In song order: "+ path: titles" added, "- path: titles" gone,
  // "~ path: old titles -> new titles" changed (numbers shown where they
  // changed).
  std::vector<std::string> lines;
  int32_t added = 0, removed = 0, changed = 0;
  int32_t touched = 0;                 // read again, found unchanged: counted, not listed
  std::vector<LeftOutEntry> left_out;  // by the scan, then by the game's Lua limit
  std::string songbook_notice;         // "" or why the data file would hold fewer songs
  bool stopped = false;                // then nothing else is filled in
  Refusal refused = Refusal::kNone;    // a run would refuse: nothing else is filled in
};

// What the run `inputs` would change (folder, account, one-hour rule and
// the band edition's fields are taken). Checks the run's preconditions first. Writes nothing, makes
// no folder; raises what the run's steps raise.
DryRunReport DryRun(const RunInputs& inputs, const RunHooks& hooks);

}  // namespace tunecairn
