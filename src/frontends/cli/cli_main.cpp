// tunecairn-cli: the terminal updater. One update run for one account, its
// status on stderr; and the runs beyond it: every account, the dry run, the
// library check, watching. This file reads the options and prints the help;
// the rest is in the files named for it.
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "frontends/cli/cli.h"
#include "platform/os.h"
#include "run/account_files.h"

namespace tunecairn {
namespace cli {
namespace {

// The help text: on Windows with its paths, program names and examples.
void PrintHelp() {
  const bool windows = os::kPathDelim == '\\';
  std::string files = "<documents>/The Lord of the Rings Online/PluginData/<account>/AllServers";
  os::ReplaceChar(files, '/', os::kPathDelim);
  std::printf(
      "Usage: tunecairn-cli [OPTIONS]\n"
      "\n"
      "Brings the Songbook plug-in's data file of a game account up to date with\n"
      "the tune files (.abc, .txt) in the game's Music folder.\n"
      "\n"
      "Options:\n"
      "  --documents DIR   DIR stands for the documents folder: the one that holds\n"
      "                    \"The Lord of the Rings Online\" (naming that folder itself,\n"
      "                    its Music or PluginData folder, an account's folder or a\n"
      "                    Wine prefix works too: the run says which folder it used).\n"
      "                    Without it the game's folder is looked for in the usual\n"
      "                    places%s\n"
      "  --account NAME    update account NAME (remembered as the preferred one)\n"
      "                    instead of the preferred account; letter case may differ\n"
      "  --exact-times     re-read files whose time differs by one hour (without\n"
      "                    it a daylight-saving shift of exactly one hour is forgiven)\n"
      "  --allow-empty     empty the Songbook when the Music folder holds no tune;\n"
      "                    without it such a run keeps the Songbook and exits with 4\n"
      "                    (an empty folder is most often storage not mounted)\n"
      "  --list-accounts   print the accounts, one a line, and change nothing; with\n"
      "                    none yet, say where it looked and exit with 1\n"
      "  --list-folders    print every game folder found, marking with \"*\" the one\n"
      "                    a run would use, and change nothing\n"
      "  --all-accounts    update every account in one pass: one scan, each tune file\n"
      "                    read at most once; prints \"ACCOUNT: end message\" per account\n"
      "  --watch           after the run, keep watching the Music folder and run again\n"
      "                    once changes have settled (2 s); Ctrl+C ends it (exit 130)\n"
      "  --dry-run         change nothing; print what a run would change: \"+\" added,\n"
      "                    \"-\" gone, \"~\" changed with its old and new titles (also\n"
      "                    with --all-accounts)\n"
      "  --check           report what may trouble players in the game (entries left\n"
      "                    out, files without X: lines, untitled tunes, repeated\n"
      "                    numbers, byte-order marks and UTF-16 text, titles the\n"
      "                    plug-in file must cut or change, %s,\n"
      "                    songs the plug-in cannot reach in its folder list or play,\n"
      "                    and how much of the game's limit the library uses);\n"
      "                    names the hidden folders left out too; writes nothing;\n"
      "                    exit 3 when anything is found; --account is ignored\n"
      "  --band-fields on|off|auto  write the fields the Songbook's band edition\n"
      "                    filters by (composer from %%%%song-composer or C:, transcriber\n"
      "                    from %%%%song-transcriber or Z:, parts from the X: tunes):\n"
      "                    on, off, or auto: written when that edition\n"
      "                    (Plugins/ChiranBB/SongbookBB.plugin in the game's folder)\n"
      "                    is installed%s. The first run after a change\n"
      "                    reads every tune file again; with --dry-run and --check,\n"
      "                    the game's limit counts the fields\n"
      "  --autostart on|off  keep every account's Songbook up to date from the next\n"
      "%s"
      "  --quiet           print nothing on stderr but errors\n"
      "  --help            show this text\n"
      "  --version         show the version\n"
      "Options that take a value accept both --option VALUE and --option=VALUE.\n"
      "\n"
      "Files (in %s):\n"
      "  SongbookData.plugindata  the data file the Songbook plug-in reads\n"
      "  SongbookData.csv         the local cache; unchanged tune files are not read again\n"
      "  SongbookData.preferred   marks the account chosen last\n"
      "\n"
      "Exit codes: 0 finished, 1 error (no account for --list-accounts too), 2 usage\n"
      "error, 3 --check found something, 4 Music folder empty and the Songbook kept,\n"
      "130 stopped (Ctrl+C).\n"
      "\n"
      "The game loads a Songbook of about 87,000 tune files at most (fewer when they\n"
      "hold several tunes each). With more, a run writes the first ones, whole folders\n"
      "at a time, and says how many are left out and from which folders. To choose\n"
      "which stay, hide the folders you do not play: a folder whose name begins with\n"
      "\".\"%s is left out.\n"
      "The plug-in plays no file whose folder or name holds letters beyond plain\n"
      "ASCII, two blanks in a row or a blank at either end, and its folder list cannot\n"
      "open a folder whose path holds its parent's name earlier (/AB/B/C/); runs and\n"
      "--check name such tune files.\n"
      "\n"
      "%s",
      windows ? "." : "; the choice is remembered.",
      windows ? "names that go by their\n                    short names, titles that are not UTF-8"
              : "names and titles that\n                    are not plain ASCII or UTF-8",
      windows ? "; without the option,\n                    %APPDATA%\\Tunecairn\\band-fields "
                "decides when it holds\n"
                "                    on or off (the window's choice)"
              : "; without the option,\n                    ~/.config/tunecairn/band-fields "
                "decides when it holds on\n"
                "                    or off (the window's choice)",
      windows ? "                    log-in on, or no longer: a shortcut in the Startup folder\n"
                "                    that starts \"tunecairn.exe --background\" (the icon in\n"
                "                    the notification area; with --documents, for that folder)\n"
              : "                    log-in on, or no longer: the tunecairn-watch user service\n"
                "                    (systemctl --user), also started or stopped now\n",
      files.c_str(), windows ? ", and one marked Hidden," : "",
      windows ? "Examples, in the folder of tunecairn-cli.exe (PowerShell needs the \".\\\"):\n"
                "  .\\tunecairn-cli.exe --all-accounts --watch\n"
                "  .\\tunecairn-cli.exe --documents \"D:\\My Documents\" --check\n"
              : "Example: keep the Songbook of every account up to date while you play\n"
                "(for instance on a Steam Deck, in a terminal beside the game):\n"
                "  tunecairn-cli --all-accounts --watch\n");
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "tunecairn-cli: %s\nTry 'tunecairn-cli --help'.\n",
               Printable(message).c_str());
  return kExitUsage;
}

// A folder argument holding a double quote: on Windows a backslash before
// the closing quote ("C:\My Docs\", as tab completion gives it in the old
// console) escapes that quote, so the rest of the line joins the argument.
// No Windows name holds a quote; elsewhere a real folder may. Returns -1 when
// the argument is fine, else the exit code of the explained usage error.
int QuotedFolder(const char* option, const std::string& folder) {
  const size_t quote = folder.find('"');
  if (quote == std::string::npos || os::DirectoryExists(folder)) return -1;
  const std::string meant = WithoutTrailingDelims(folder.substr(0, quote));
  std::string rest = folder.substr(quote + 1);
  rest.erase(0, rest.find_first_not_of(' '));
  const std::string typed = "\"" + meant + "\\\"";  // a shell's escaped quote too
  std::fprintf(stderr,
               "tunecairn-cli: there is no folder %s (what %s was given holds a double quote).\n"
               "A backslash right before a closing quote, as in %s, makes that quote part of the "
               "folder's name, and the rest of the command line with it.\n"
               "Leave that backslash out: %s \"%s\"%s%s\n"
               "Try 'tunecairn-cli --help'.\n",
               Printable(folder).c_str(), option, Printable(typed).c_str(), option,
               Printable(meant).c_str(), rest.empty() ? "" : " ", Printable(rest).c_str());
  return kExitUsage;
}

// Returns -1 when the options are fine, else the exit code.
int ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string inline_value;
    bool has_inline = false;
    if (a.rfind("--", 0) == 0) {
      const size_t eq = a.find('=');
      if (eq != std::string::npos) {
        inline_value = a.substr(eq + 1);
        a.resize(eq);
        has_inline = true;
      }
    }
    auto value = [&](std::string& out, bool& flag, const char* what) {
      if (has_inline) {
        out = inline_value;
      } else {
        if (i + 1 >= argc) return Usage(a + " needs " + what);
        out = argv[++i];
      }
      if (out.empty()) return Usage(a + " needs " + what + ", not an empty text");
      flag = true;
      return -1;
    };
    auto plain = [&](bool& flag) {
      if (has_inline) return Usage(a + " takes no value");
      flag = true;
      return -1;
    };
    int rc = -1;
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return kExitOk;
    } else if (a == "--version") {
      std::printf("tunecairn-cli 1.4\n");
      return kExitOk;
    } else if (a == "--documents") {
      rc = value(o.documents, o.have_documents, "a folder");
      if (rc < 0) rc = QuotedFolder("--documents", o.documents);
    } else if (a == "--account") {
      rc = value(o.account, o.have_account, "a name");
    } else if (a == "--exact-times") {
      rc = plain(o.exact_times);
    } else if (a == "--allow-empty") {
      rc = plain(o.allow_empty);
    } else if (a == "--list-accounts") {
      rc = plain(o.list_accounts);
    } else if (a == "--list-folders") {
      rc = plain(o.list_folders);
    } else if (a == "--quiet" || a == "-q") {
      rc = plain(o.quiet);
    } else if (a == "--all-accounts") {
      rc = plain(o.all_accounts);
    } else if (a == "--watch") {
      rc = plain(o.watch);
    } else if (a == "--dry-run") {
      rc = plain(o.dry_run);
    } else if (a == "--check") {
      rc = plain(o.check);
    } else if (a == "--band-fields") {
      std::string word;
      rc = value(word, o.have_band_fields, "on, off or auto");
      if (rc < 0 && !ParseBandFieldsChoice(word, o.band_fields))
        return Usage("--band-fields takes on, off or auto, not '" + word + "'");
    } else if (a == "--autostart") {
      rc = value(o.autostart, o.have_autostart, "on or off");
      if (rc < 0 && o.autostart != "on" && o.autostart != "off")
        return Usage("--autostart takes on or off, not '" + o.autostart + "'");
    } else {
      return Usage("unknown option '" + a + "'");
    }
    if (rc >= 0) return rc;
  }
  const int alone = o.list_accounts + o.list_folders + o.check;
  if (alone > 1 || (alone && (o.all_accounts || o.dry_run || o.watch)))
    return Usage(
        "--list-accounts, --list-folders and --check go alone; --dry-run and --watch go with "
        "a plain run or with --all-accounts");
  if (o.watch && o.dry_run) return Usage("--watch and --dry-run cannot go together");
  if (o.allow_empty && (alone || o.watch || o.dry_run))
    return Usage("--allow-empty goes with a plain run or with --all-accounts");
  if (o.have_autostart && (alone || o.all_accounts || o.dry_run || o.watch || o.have_account ||
                           o.exact_times || o.allow_empty))
    return Usage("--autostart goes alone (with --documents on Windows)");
  if (o.have_band_fields && (o.list_accounts || o.list_folders || o.have_autostart))
    return Usage(
        "--band-fields goes with a plain run, --all-accounts, --watch, --dry-run or --check");
  if (o.have_account && (o.all_accounts || o.list_accounts || o.list_folders))
    return Usage("--account goes with a plain run, --dry-run or --check");
  return -1;
}

int Main(int argc, char** argv) {
  os::PrepareProcess();
  Options o;
  const int parsed = ParseOptions(argc, argv, o);
  if (parsed >= 0) return parsed;
  // Before anything is written: a file size limit must fail a write, not
  // end the process.
  os::InstallInterruptHandler();

  const SetupContext setup = SetupContext::Current();
  if (o.list_folders && !o.have_documents) {
    const GameFolderChoice found = setup.Choose("").search;
    return ListFolders(found, found.documents);
  }
  if (o.have_autostart && !o.have_documents) return SwitchAutostart(o, setup, nullptr);
  DocumentsChoice choice;
  if (const int failed = ChooseDocuments(o, setup, choice); failed >= 0) return failed;
  if (o.have_autostart) return SwitchAutostart(o, setup, &choice);
  if (o.list_folders) {
    choice.search.candidates = RankCandidates(SearchPlaces(setup.Environment()));
    return ListFolders(choice.search, choice.folder.documents);
  }
  SayGameFolder(o, choice);
  TerminalView view(o.quiet);
  std::vector<std::string> accounts;
  try {
    accounts = ListAccounts(choice.folder);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  Session s{o, setup, choice, std::move(accounts), std::string(), view, view.Hooks()};
  if (o.list_accounts) {
    // An empty list would read as success to a script, and says nothing to
    // a player.
    if (s.accounts.empty()) return Fail(RefusalText(Refusal::kNoAccount, choice.folder, ""));
    for (const std::string& a : s.accounts) std::printf("%s\n", Printable(a).c_str());
    return kExitOk;
  }
  if (!ChooseAccount(s)) return kExitUsage;
  return RunCommand(s);
}

}  // namespace
}  // namespace cli
}  // namespace tunecairn

int main(int argc, char** argv) {
  // Paths as the system holds them (on Windows, not a look-alike).
  std::vector<std::string> args = tunecairn::os::Arguments(argc, argv);
  std::vector<char*> exact;
  for (std::string& a : args) exact.push_back(a.data());
  exact.push_back(nullptr);
  return tunecairn::cli::Main(static_cast<int>(args.size()), exact.data());
}
