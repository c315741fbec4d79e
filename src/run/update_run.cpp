#include "run/update_run.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "catalogue/songbook_reach.h"
#include "common/background_task.h"
#include "common/errors.h"
#include "common/text.h"
#include "database/data_files.h"
#include "database/database_lines.h"
#include "database/written_stamp.h"
#include "platform/os.h"
#include "run/account_files.h"
#include "run/several_accounts.h"
#include "run/songbook_limit.h"
#include "run/status_texts.h"

namespace tunecairn {

namespace {

constexpr int kLockPollMs = 50;

// Takes the account's lock, waiting while another run holds it; `waited`
// tells whether it had to. False when the wait was stopped; raises when it
// lasted too long.
bool LockAccount(const RunInputs& in, const std::string& account_dir, const RunHooks& hooks,
                 std::unique_ptr<os::FolderLock>& lock, bool& waiting) {
  const auto start = std::chrono::steady_clock::now();
  waiting = false;
  const auto done = [&](bool result) {
    if (waiting && hooks.lock_wait) hooks.lock_wait(false);
    return result;
  };
  for (;;) {
    if (os::FolderLock::TryLock(account_dir, kLockFileName, lock) != os::FolderLock::Result::kBusy)
      return done(true);  // locked, or a folder that cannot be locked (the write will tell)
    if (!waiting) {
      waiting = true;
      if (hooks.lock_wait) hooks.lock_wait(true);
      if (hooks.status) hooks.status(WaitingMessage(in.account));
    }
    if (hooks.pump) hooks.pump();
    if (hooks.stop && hooks.stop()) return done(false);
    const auto waited = std::chrono::steady_clock::now() - start;
    if (in.lock_wait_ms >= 0 && waited > std::chrono::milliseconds(in.lock_wait_ms)) {
      done(false);
      throw std::runtime_error("Another update of " + in.account + " has not finished within " +
                               std::to_string(in.lock_wait_ms / 1000) +
                               " seconds; nothing was changed. Try again when it has ended.");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockPollMs));
  }
}

// Ends `out` as refused for `why`, or, with kNone, as stopped.
RunOutcome& EndWithout(RunOutcome& out, Refusal why, const GameFolder& folder) {
  out.end = why == Refusal::kNone ? RunEnd::kStopped : RunEnd::kRefused;
  out.refused = why;
  out.message = why == Refusal::kNone ? std::string(kStoppedMessage) : RefusalMessage(why, folder);
  return out;
}

// Loads the account's cache and lists the Music folder (or takes the given
// listing); the listing is what `files` points at, `own_scan` when made here.
void LoadAndScan(const RunInputs& in, const std::string& database_path, bool waited,
                 const RunHooks& hooks, DatabaseLines& lines,
                 std::unique_ptr<ScannedFiles>& own_scan, const ScannedFiles*& files) {
  const std::function<void()> pump = hooks.pump ? hooks.pump : [] {};
  const auto load = [&] {
    const char separator = os::TimeSeparator();
    KeptDatabase* const kept = in.kept_database;
    os::FileVersion now;
    if (kept && kept->valid && kept->time_separator == separator &&
        os::VersionOf(database_path, now) && now == kept->version) {
      lines = std::move(kept->lines);
      kept->valid = false;
      return;
    }
    if (kept) kept->valid = false;
    lines.LoadForRun(database_path, separator);
  };
  if (hooks.status) hooks.status(kReadingDatabase);
  // A listing made before another update held the account may be older
  // than the Songbook that update wrote: the folder is listed again.
  if (in.scan && !waited) {
    load();
    files = in.scan;
    return;
  }
  // The folder listing needs nothing from the database, so it runs beside
  // the load; the two results, and any error, are taken in step order. A
  // Stop while the folders are listed ends the listing: on a slow card that
  // may take minutes.
  std::atomic<bool> stop{false};
  const std::function<void()> pump_and_poll = [&] {
    pump();
    if (hooks.stop && hooks.stop()) stop = true;
  };
  BackgroundTask scan(
      [&] { own_scan = ScannedFiles::Scan(in.folder.music, WorkerThreads(), &stop); });
  RunResponsive(load, pump_and_poll);
  if (hooks.status) hooks.status(kReadingDirectories);
  scan.Await(pump_and_poll);
  files = own_scan.get();
}

// True when `table` gives the data file what `lines` gave it: the same
// songs in the same order, each with the same tracks, and with
// `band_fields` the same credits (times and sizes are the database's alone).
// `old_line(i)`: the line row i was found at by its place, or -1.
bool SongbookRowsSame(const SongTable& table, const DatabaseLines& lines, bool band_fields,
                      const std::function<int32_t(int32_t)>& old_line) {
  if (!lines.Exists() || !lines.AsWritten() || lines.Count() != table.Count()) return false;
  std::string text;
  for (int32_t i = 0; i < table.Count(); ++i) {
    const DatabaseLines::Line line = lines[i];
    // A row found at its own line has that line's place already.
    if (old_line(i) != i && (table.Path(i) != line.path || table.Name(i) != line.name))
      return false;
    if (band_fields && table.Credits(i) != line.credits) return false;
    const std::string_view kept = table.KeptTracks(i);
    if (!kept.empty()) {
      if (!SameBytes(kept, line.tracks)) return false;
      continue;
    }
    text.clear();
    table.Tracks(i).AppendDatabaseText(text);
    if (text != line.tracks) return false;
  }
  return true;
}

// Writes the account's two files from `table`, unless the run needs no
// change to the database and finds both files as the last run left them:
// then the data file holds what would be written, and is not even formatted.
// Where only the database changes (times and sizes, the same tunes), and
// both files are as the last run left them, only the database is written.
// With `next`, a database written is made there first, then written out
// from it (a watch keeps it for its next run). `database_differs`: a line
// is added, removed or new, so the old file need not be compared. With
// `band_fields` both files carry the band edition's fields.
SongbookFit WriteOrKeep(const SongTable& table, const DatabaseLines& lines,
                        const std::string& account_dir, bool database_unchanged,
                        bool database_differs, bool band_fields, const RunHooks& hooks,
                        DatabaseLines* next, const std::function<int32_t(int32_t)>& old_line,
                        bool& next_made) {
  const std::string database_path = DatabasePath(account_dir);
  const std::string plugin_path = PluginDataPath(account_dir);
  const std::string stamp_path = account_dir + os::kPathDelim + kStampFileName;
  const auto status = [&hooks](const char* text) {
    if (hooks.status) hooks.status(text);
  };
  // The data file's form: a change of the band setting makes it anew.
  const uint32_t form = band_fields ? kBandFieldsForm : 0;
  WrittenStamp kept, before, after;
  // A stamp's own leftovers, from a run killed while keeping it, go too.
  os::AtomicFile::RemoveLeftovers(stamp_path);
  const bool stamped = ReadStamp(stamp_path, kept);
  const bool both = TakeStamp(database_path, plugin_path, table.Count(), form, before);
  if (database_unchanged && stamped && both) {
    before.fit_songs = kept.fit_songs;
    before.fit_constants = kept.fit_constants;
    before.fit_needed = kept.fit_needed;
    if (kept == before) {
      // What a killed writer left is cleared as a write would.
      os::AtomicFile::RemoveLeftovers(database_path);
      os::AtomicFile::RemoveLeftovers(plugin_path);
      status(kAlreadyUpToDate);
      return SongbookFit{kept.fit_songs, kept.fit_constants, kept.fit_needed};
    }
  }
  // An unchanged database is not written, so its step is not announced; the
  // data file is, unless its bytes turn out the same. The stop hook is
  // polled only while a held file is waited for.
  if (!database_unchanged) status(kWritingDatabase);
  const std::function<void()> pump = hooks.pump ? hooks.pump : [] {};
  SongbookFit fit;
  if (!database_unchanged && stamped && both && kept.form == before.form &&
      kept.database == before.database && kept.plugin == before.plugin &&
      SongbookRowsSame(table, lines, band_fields, old_line)) {
    // The data file was written from these lines, and would come out the same.
    fit = SongbookFit{kept.fit_songs, kept.fit_constants, kept.fit_needed};
    os::AtomicFile database(database_path, /*keep_when_same=*/!database_differs);
    RunResponsive(
        [&] {
          if (next) {
            next->FromTable(table, os::TimeSeparator(), lines.Bytes().size() + 4096, &lines,
                            old_line);
            next_made = true;
            database.Write(next->Bytes().data(), next->Bytes().size());
          } else {
            WriteDatabaseRows(table, database);
          }
          database.Commit();
        },
        pump);
    os::AtomicFile::RemoveLeftovers(plugin_path);
    status(kWritingPluginData);
  } else {
    bool waiting = false;
    const auto held_wait = [&](bool now) {
      if (waiting != now && hooks.held_wait) hooks.held_wait(now);
      waiting = now;
    };
    const std::function<bool()> stop = [&] {
      held_wait(true);
      return hooks.stop && hooks.stop();
    };
    try {
      fit = WriteDataFiles(
          table, database_path, plugin_path, [&] { status(kWritingPluginData); }, pump,
          database_unchanged, stop);
    } catch (...) {
      held_wait(false);
      throw;
    }
    held_wait(false);
  }
  // A run that wrote nothing leaves the folder as it was, an outdated stamp
  // included (it only costs the next run the shortcut).
  const bool taken = TakeStamp(database_path, plugin_path, table.Count(), form, after);
  const bool untouched =
      taken && both && after.database == before.database && after.plugin == before.plugin;
  if (!taken) {
    ForgetStamp(stamp_path);
  } else if (!stamped || !untouched) {
    after.fit_songs = fit.songs;
    after.fit_constants = fit.constants;
    after.fit_needed = fit.needed;
    KeepStamp(stamp_path, after);
  }
  if (database_unchanged && untouched) status(kAlreadyUpToDate);
  return fit;
}

}  // namespace

std::unique_ptr<ScannedFiles> KeepUnlisted(const ScannedFiles& files, const DatabaseLines& lines,
                                           std::vector<LeftOutEntry>& left_out) {
  if (files.Unlisted.empty()) return nullptr;
  const std::unordered_set<std::string_view> unlisted(files.Unlisted.begin(), files.Unlisted.end());
  // The unlisted folder that `path` lies in, or "".
  const auto below = [&unlisted](std::string_view path) -> std::string_view {
    for (size_t end = path.find('/'); end != std::string_view::npos; end = path.find('/', end + 1))
      if (unlisted.count(path.substr(0, end + 1))) return path.substr(0, end + 1);
    return {};
  };
  std::set<std::pair<std::string_view, std::string_view>> listed;
  for (int32_t i = 0; i < files.Count(); ++i)
    if (!below(files.Path(i)).empty()) listed.emplace(files.Path(i), files.Name(i));
  std::vector<ScannedFiles::KnownFile> known;
  std::unordered_set<std::string_view> kept_in;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const DatabaseLines::Line line = lines[i];
    const std::string_view folder = line.tracks.empty() ? std::string_view() : below(line.path);
    if (folder.empty() || !listed.emplace(line.path, line.name).second) continue;
    known.push_back({line.path, line.name, line.time, line.size});
    kept_in.insert(folder);
  }
  if (known.empty()) return nullptr;
  for (LeftOutEntry& e : left_out)
    if (kept_in.count(e.path) && e.reason.rfind(kCannotBeListed, 0) == 0)
      e.reason += " (its last known tunes are kept)";
  return files.With(known);
}

Refusal MusicRefusal(const GameFolder& folder) {
  if (folder.music.empty() || !os::DirectoryExists(folder.music)) return Refusal::kMusicMissing;
  // Its listing would be empty: every song would go.
  os::ListingPtr listing;
  os::RawEntry first;
  if (os::ListOpen(folder.music + os::kPathDelim + "*", listing, first) != 0)
    return Refusal::kMusicUnreadable;
  return Refusal::kNone;
}

bool MusicFolderPresent(const GameFolder& folder) { return MusicRefusal(folder) == Refusal::kNone; }

Refusal CheckPreconditions(const GameFolder& folder, const std::string& account) {
  if (const Refusal music = MusicRefusal(folder); music != Refusal::kNone) return music;
  if (!AccountExists(folder, account)) return Refusal::kNoAccount;
  return Refusal::kNone;
}

std::string RefusalMessage(Refusal refused, const GameFolder& folder) {
  switch (refused) {
    case Refusal::kMusicMissing:
      return MusicMissingMessage(folder.music);
    case Refusal::kNoAccount:
      return kNoAccountMessage;
    case Refusal::kMusicUnreadable:
      return kMusicUnreadableMessage;
    case Refusal::kMusicEmpty:
      return kMusicEmptyMessage;
    case Refusal::kNone:
      break;
  }
  return std::string();
}

namespace {

// A song's path as the player knows it: with its long name beside a short
// one, which the player never sees in the file manager.
std::string PlayerName(const SongTable& table, int32_t song, const std::string& music) {
  std::string where(table.Path(song));
  where += table.Name(song);
  if (!os::kCodePageNames) return where;
  std::string full = where;
  for (char& c : full)
    if (c == '/') c = os::kPathDelim;
  const std::string long_name = os::LongNameForPlayer(music + full, music.size());
  return long_name.empty() ? where : where + " (\"" + long_name + "\")";
}

// What the data file holds of `table` (`fit`) and what the plug-ins cannot
// do with it, into `out`.
void NoteWhatTheSongbookHolds(const SongTable& table, const SongbookFit& fit,
                              const std::string& music, RunOutcome& out) {
  out.songbook_songs = fit.songs;
  out.entries_left_out = static_cast<int32_t>(out.left_out.size());
  if (fit.songs < table.Count()) {
    for (LeftOutEntry& e : LeftOutOfSongbook(table, fit)) out.left_out.push_back(std::move(e));
    out.songbook_notice = SongbookLimitNotice(table, fit);
    out.over_limit = table.Count() - fit.songs;
  }
  const std::vector<TroubledSong> troubles = FindSongTrouble(table, fit.songs);
  out.troubled_songs = TroubledSongCount(troubles);
  for (const TroubledSong& t : troubles)
    out.plugin_trouble.push_back({PlayerName(table, t.song, music), SongTroubleText(t)});
}

// Gives `kept` the lines `fill` puts there (with the time separator they
// were made with), trusted while the database file stays the one just
// written; short of memory nothing is kept, and the next run reads the file
// (written by then).
void KeepForNextRun(KeptDatabase& kept, const std::string& database_path,
                    const std::function<void()>& fill) {
  kept.valid = false;
  kept.time_separator = os::TimeSeparator();
  try {
    fill();
    kept.valid = os::VersionOf(database_path, kept.version);
  } catch (const std::bad_alloc&) {
    kept.lines = DatabaseLines();
  }
}

}  // namespace

RunOutcome RunUpdate(const RunInputs& in, const RunHooks& hooks) {
  RunOutcome out;
  const auto status = [&hooks](const char* text) {
    if (hooks.status) hooks.status(text);
  };
  if (const Refusal why = CheckPreconditions(in.folder, in.account); why != Refusal::kNone)
    return EndWithout(out, why, in.folder);
  const std::string account_dir = AccountFolderPath(in.folder, in.account);
  try {
    // "AllServers" is made below an account folder that exists, never the
    // account folder itself: one deleted meanwhile is not made again.
    if (!os::CreateFolder(account_dir) && !AccountExists(in.folder, in.account))
      return EndWithout(out, Refusal::kNoAccount, in.folder);
    std::unique_ptr<os::FolderLock> lock;
    bool waited = false;
    if (!LockAccount(in, account_dir, hooks, lock, waited))
      return EndWithout(out, Refusal::kNone, in.folder);
    const std::string database_path = DatabasePath(account_dir);
    std::unique_ptr<ScannedFiles> own_scan;
    const ScannedFiles* files = nullptr;
    DatabaseLines lines;
    LoadAndScan(in, database_path, waited, hooks, lines, own_scan, files);
    if (files->Stopped()) return EndWithout(out, Refusal::kNone, in.folder);
    out.files = files->Count();
    out.left_out = files->LeftOut;
    std::unique_ptr<ScannedFiles> with_known = KeepUnlisted(*files, lines, out.left_out);
    if (with_known) files = with_known.get();
    status(kUpdatingTracks);
    // Nothing changed: the lines are the songs, and no song is made.
    const bool database_unchanged = LinesMatchScan(lines, *files, in.band_fields);
    PassResult pass;
    std::unique_ptr<SongTable> table;
    if (database_unchanged) {
      pass = UnchangedPass(files->Count(), hooks);
      table = std::make_unique<LinesTable>(lines, in.band_fields);
      own_scan.reset();  // the lines say it all now: its memory goes before the data file's
      with_known.reset();
    } else {
      auto scan_table = std::make_unique<ScanTable>(*files, lines, in.band_fields);
      // A watch that keeps the database takes the rows as read (see
      // DatabaseLines::FromTable); a one-shot run only writes them.
      if (!in.kept_database) scan_table->KeepReadAsText();
      const TuneReader read = in.cache ? in.cache->Reader(in.folder.music, in.band_fields)
                                       : DirectReader(in.folder.music, in.band_fields);
      pass = RefreshPass(*scan_table, read, in.forgive_hour, hooks, out.left_out);
      lines.ReleaseIndex();  // its memory goes before the files are written
      table = std::move(scan_table);
    }
    out.added = pass.added;
    out.changed = pass.changed;
    out.reused = pass.reused;
    out.removed = lines.Count() - pass.matched;
    if (pass.stopped) return EndWithout(out, Refusal::kNone, in.folder);
    if (!in.allow_empty && out.files == 0 && out.removed > 0)
      return EndWithout(out, Refusal::kMusicEmpty, in.folder);
    KeptDatabase* const kept = in.kept_database;
    const auto* scan_table = dynamic_cast<const ScanTable*>(table.get());
    const std::function<int32_t(int32_t)> old_line = [scan_table](int32_t i) {
      return scan_table ? scan_table->CachedLine(i) : -1;
    };
    DatabaseLines next;
    bool next_made = false;
    const bool database_differs = out.added + out.changed + out.removed > 0;
    const SongbookFit fit =
        WriteOrKeep(*table, lines, account_dir, database_unchanged, database_differs,
                    in.band_fields, hooks, kept ? &next : nullptr, old_line, next_made);
    NoteWhatTheSongbookHolds(*table, fit, in.folder.music, out);
    // What the database holds now, for the watch's next run.
    if (kept)
      KeepForNextRun(*kept, database_path, [&] {
        if (database_unchanged)
          kept->lines = std::move(lines);
        else if (next_made)
          kept->lines = std::move(next);
        else
          kept->lines.FromTable(*table, kept->time_separator, lines.Bytes().size() + 4096, &lines,
                                old_line);
      });
    out.end = RunEnd::kFinished;
    out.message = FinishedMessage(out.files);
  } catch (const EStopped&) {
    // Stopped while another program held a data file: both are as they were.
    return EndWithout(out, Refusal::kNone, in.folder);
  } catch (const std::bad_alloc&) {
    out.end = RunEnd::kFailed;
    out.error = "not enough memory to update the Songbook of " + in.account + " (" +
                std::to_string(out.files) + " tune files in " + in.folder.music +
                "); nothing was changed";
    out.message = out.error;
  } catch (const std::exception& e) {
    out.end = RunEnd::kFailed;
    out.error = e.what();
    out.message = out.error;
  }
  return out;
}

}  // namespace tunecairn
