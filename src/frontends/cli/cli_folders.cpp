// The terminal's game folder: the one --documents names or the search
// finds, the list of those found, and the keeper started with the session.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "frontends/cli/cli.h"
#include "platform/os.h"
#include "run/library_check.h"
#include "ui/keeper.h"

namespace tunecairn {
namespace cli {
namespace {

// The search found no folder to use: where it looked, or the unused ones.
int NoGameFolder(const GameFolderChoice& choice) {
  if (!choice.candidates.empty()) {
    std::vector<std::string> unused;
    for (const GameFolderCandidate& c : choice.candidates)
      unused.push_back(c.place.documents + " (" + SourceName(c.place.source) + ")");
    std::fprintf(stderr,
                 "tunecairn-cli: error: no folder \"%s\" with an account or tune files found; "
                 "these hold none:\n%s"
                 "Log in to the game once, or name the folder that holds yours with "
                 "--documents DIR.\n",
                 kGameFolderName, JoinLines(unused).c_str());
    return kExitError;
  }
  std::vector<std::string> searched;
  for (const DocumentsPlace& p : choice.searched)
    searched.push_back(Printable(p.documents) + " (" + SourceName(p.source) + ")");
  if (searched.empty())
    std::fprintf(stderr,
                 "tunecairn-cli: error: no folder \"%s\" found, and no place to look for it: "
                 "the system names no documents folder.\n",
                 kGameFolderName);
  else
    std::fprintf(stderr, "tunecairn-cli: error: no folder \"%s\" found. Looked in:\n%s",
                 kGameFolderName, JoinLines(searched).c_str());
  std::fprintf(stderr, "Name the folder that holds it with --documents DIR.\n");
  return kExitError;
}

}  // namespace

int ChooseDocuments(const Options& o, const SetupContext& setup, DocumentsChoice& choice) {
  choice = setup.Choose(o.have_documents ? o.documents : std::string());
  if (!o.have_documents) return choice.search.documents.empty() ? NoGameFolder(choice.search) : -1;
  if (choice.refused == FolderRefusal::kIsAFile || choice.refused == FolderRefusal::kNoSuchFolder)
    return Fail(FolderRefusalText(choice));
  if (choice.meant.was_game_folder && !o.quiet)
    std::fprintf(stderr, "\"%s\" is the game's folder itself; using the folder above it, \"%s\"\n",
                 Printable(o.documents).c_str(), Printable(choice.meant.documents).c_str());
  if (!choice.meant.named_as.empty() && !o.quiet)
    std::fprintf(stderr, "\"%s\" is %s; using the documents folder \"%s\"\n",
                 Printable(o.documents).c_str(), Printable(choice.meant.named_as).c_str(),
                 Printable(choice.meant.documents).c_str());
  if (choice.refused != FolderRefusal::kNone) return Fail(FolderRefusalText(choice));
  return -1;
}

void SayGameFolder(const Options& o, const DocumentsChoice& choice) {
  if (o.quiet) return;
  std::fprintf(stderr, "Game folder: %s\n", Printable(choice.folder.game).c_str());
  const size_t found = choice.search.candidates.size();
  const size_t others = found > 0 ? found - 1 : 0;
  if (!o.have_documents && others > 0)
    std::fprintf(stderr, "%s; see %s with --list-folders\n",
                 CountOf(static_cast<long long>(others), "other game folder found",
                         "other game folders found")
                     .c_str(),
                 others == 1 ? "it" : "them");
}

// Each candidate on one line, columns aligned: "*" on the one in use, the
// launcher, its accounts and tunes, the path.
int ListFolders(GameFolderChoice choice, const std::string& in_use) {
  if (!in_use.empty() && !FindCandidate(choice.candidates, in_use))
    choice.candidates.push_back(ExamineGameFolder({in_use, GameFolderSource::kChosen}, false));
  if (choice.candidates.empty()) return NoGameFolder(choice);
  CountCandidateTunes(choice.candidates);
  size_t source_width = 0, summary_width = 0;
  for (const GameFolderCandidate& c : choice.candidates) {
    source_width = std::max(source_width, std::strlen(SourceName(c.place.source)));
    summary_width = std::max(summary_width, CandidateSummary(c).size());
  }
  for (const GameFolderCandidate& c : choice.candidates)
    std::printf("%s %-*s  %-*s  %s\n", c.place.documents == in_use ? "*" : " ",
                static_cast<int>(source_width), SourceName(c.place.source),
                static_cast<int>(summary_width), CandidateSummary(c).c_str(),
                c.place.documents.c_str());
  return kExitOk;
}

int SwitchAutostart(const Options& o, const SetupContext& setup, DocumentsChoice* choice) {
  const bool on = o.autostart == "on";
  std::string documents;
  try {
    if (choice) {
      setup.Remember(*choice);  // the watch service's folder
      documents = WithoutTrailingDelims(choice->folder.documents);
    }
    std::printf("%s\n", os::SetSessionStart(KeeperSessionStart(documents), on).c_str());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return kExitOk;
}

}  // namespace cli
}  // namespace tunecairn
