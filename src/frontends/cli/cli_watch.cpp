// --watch: the first run once the watch has begun, so that nothing saved
// during it is missed; then again once the Music folder has been quiet for
// two seconds. Nobody watches these runs: an empty Music folder never
// empties a Songbook.
#include <cstdio>
#include <string>

#include "frontends/cli/cli.h"
#include "platform/os.h"

namespace tunecairn {
namespace cli {

int RunWatch(Session& s, WatchInputs watch) {
  TerminalView& view = s.view;
  // The last line says the watch is over, so a service's log does not end on
  // "Watching...". A service stopped (SIGTERM) ends as asked; a Ctrl+C, as a
  // stopped run does, with 130.
  const auto ended = [&view] {
    view.Status("Watch ended.");
    return os::InterruptPending() && !os::TerminationRequested() ? kExitStopped : kExitOk;
  };
  if (os::TerminationRequested()) return ended();
  watch.run_first = true;
  bool first_watch = true;
  WatchHooks wh;
  wh.watching = [&](const GameFolder& f, const std::string& note) {
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
    if (!first_watch) {
      view.Status("Game folder: " + f.game);
      if (const Refusal music = MusicRefusal(f); music != Refusal::kNone)
        Fail(RefusalText(music, f, ""));
    }
    view.Status("Watching " + f.music + " for changes (Ctrl+C ends)...");
    first_watch = false;
  };
  wh.end = [] { return os::InterruptPending(); };
  wh.cycle_end = [&](const WatchCycle& cycle, const std::string& error) {
    if (!error.empty()) {
      view.ShowError(error);
    } else {
      ReportCycle(view, watch.account, cycle, true);
      RememberAfter(s, cycle);
    }
    // A Ctrl+C or a request to end the process (systemctl stop) that stopped
    // the run ends the watch, once the run has left its files whole.
    if (os::InterruptPending()) return false;
    view.Status("Watching for changes...");
    return true;
  };
  Watch(watch, s.hooks, wh);
  return ended();
}

}  // namespace cli
}  // namespace tunecairn
