#include "run/refresh.h"

#include <cmath>

#include "catalogue/tunecairn_song_list.h"
#include "run/several_accounts.h"

namespace tunecairn {

bool TimesMatchRule(TDateTime cached_time, TDateTime scanned_time, bool forgive_hour) noexcept {
  const double diff = std::fabs(cached_time - scanned_time);
  if (diff < 1.0 / kMsPerDay) return true;
  if (!forgive_hour) return false;
  return std::nearbyint(diff * 86400.0) == 3600.0;
}

bool CanReuseTracks(const TSong* cached, const TSong& scanned, bool forgive_hour) noexcept {
  return cached && TimesMatchRule(cached->FileTime, scanned.FileTime, forgive_hour) &&
         cached->FileSize == scanned.FileSize && cached->TrackCount() != 0;
}

int ProgressPercent(int32_t index, int32_t total) noexcept {
  return static_cast<int>(std::nearbyint((index + 1) * 100.0 / total));
}

bool EachFileUntilStopped(int32_t total, const RunHooks& hooks,
                          const std::function<void(int32_t index)>& work) {
  for (int32_t i = 0; i < total; ++i) {
    if (hooks.progress) hooks.progress(i, total);
    const bool stop = hooks.stop && hooks.stop();
    work(i);
    if (stop) return true;
  }
  return false;
}

PassResult RefreshPass(TSongList& cached, TSongList& scanned, bool forgive_hour,
                       TuneReadCache* cache, const RunHooks& hooks) {
  PassResult r;
  const int32_t n = scanned.Count();
  r.reread.assign(static_cast<size_t>(n), 0);
  if (hooks.pass_begin) hooks.pass_begin(n);
  r.stopped = EachFileUntilStopped(n, hooks, [&](int32_t i) {
    TSong& song = scanned[i];
    const int32_t k = cached.IndexOfLocation(song);
    if (k >= 0) ++r.matched;
    if (CanReuseTracks(k >= 0 ? &cached[k] : nullptr, song, forgive_hour)) {
      song.TakeTracksFrom(cached[k]);  // a scan holds each location once
      ++r.reused;
    } else {
      r.reread[static_cast<size_t>(i)] = 1;
      ++(k >= 0 ? r.changed : r.added);
      if (cache)
        cache->Fill(song);
      else
        song.ReadTuneHeaders();
    }
  });
  if (n == 0 && hooks.stop && hooks.stop()) r.stopped = true;
  if (hooks.pass_end) hooks.pass_end();
  return r;
}

}  // namespace tunecairn
