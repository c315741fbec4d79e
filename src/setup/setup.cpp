#include "setup/setup.h"

#include <cctype>
#include <exception>

#include "platform/os.h"
#include "run/account_files.h"

namespace tunecairn {

DocumentsChoice SetupContext::Choose(const std::string& named) const {
  DocumentsChoice choice;
  choice.named = named;
  if (named.empty()) {
    choice.search = FindGameFolder(env_);
    choice.folder = GameFolderAt(choice.search.documents);
    return choice;
  }
  choice.meant = DocumentsNamedBy(named);
  choice.folder = GameFolderAt(choice.meant.documents);
  if (os::FileExists(named))
    choice.refused = FolderRefusal::kIsAFile;
  else if (!os::DirectoryExists(named))
    choice.refused = FolderRefusal::kNoSuchFolder;
  else if (!HoldsGameFolder(choice.meant.documents)) {
    // By its full path: "Music", typed in the game's folder, is its Music.
    const NearGameFolder near = DocumentsAround(os::AbsolutePath(named));
    if (near.documents.empty()) {
      choice.refused = FolderRefusal::kNoGameFolder;
    } else {
      choice.meant = {near.documents, false, near.named_as};
      choice.folder = GameFolderAt(near.documents);
    }
  }
  return choice;
}

std::string SetupContext::RunEnded(DocumentsChoice& choice, bool succeeded) const {
  if (!succeeded || !choice.Named() || choice.remembered || choice.refused != FolderRefusal::kNone)
    return std::string();
  try {
    Remember(choice);
  } catch (const std::exception& e) {
    choice.remembered = true;  // said once
    return e.what();
  }
  return std::string();
}

void SetupContext::Remember(DocumentsChoice& choice) const {
  RememberDocuments(env_, choice.folder.documents);
  choice.remembered = true;
}

std::function<GameFolder()> SetupContext::Follow(const DocumentsChoice& choice) const {
  if (choice.Named()) return [folder = choice.folder] { return folder; };
  return [env = env_, folder = choice.folder] {
    const std::string chosen_now = RememberedDocuments(env);
    return HoldsGameFolder(chosen_now) ? GameFolderAt(chosen_now) : folder;
  };
}

namespace {

// Beside the remembered documents folder; "" where nothing is remembered.
std::string BandFieldsPath(const FinderEnvironment& env) {
  std::string path = RememberedChoicePath(env);
  const size_t slash = path.find_last_of(os::kPathDelim);
  if (slash == std::string::npos) return std::string();
  path.resize(slash + 1);
  return path + "band-fields";
}

}  // namespace

BandFieldsChoice SetupContext::RememberedBandFields() const {
  const std::string path = BandFieldsPath(env_);
  BandFieldsChoice choice = BandFieldsChoice::kAuto;
  try {
    if (path.empty() || !os::FileExists(path)) return choice;
    os::InputFile file(path, /*open_error=*/false);
    char text[16];
    const size_t got = file.Read(text, sizeof text);
    std::string word(text, got);
    const size_t end = word.find_first_of("\r\n");
    if (end != std::string::npos) word.resize(end);
    // A file this version cannot read leaves the choice to the detection.
    if (!ParseBandFieldsChoice(word, choice)) choice = BandFieldsChoice::kAuto;
  } catch (const std::exception&) {
    choice = BandFieldsChoice::kAuto;
  }
  return choice;
}

void SetupContext::RememberBandFields(BandFieldsChoice choice) const {
  const std::string path = BandFieldsPath(env_);
  if (path.empty() || RememberedBandFields() == choice) return;
  if (choice == BandFieldsChoice::kAuto) {
    if (os::FileExists(path)) os::RemoveFile(path);
    return;
  }
  os::ForceDirectories(path.substr(0, path.find_last_of(os::kPathDelim)));
  os::AtomicFile file(path);
  // Windows' Notepad shows a bare line feed as no line break.
  file.Write(std::string(BandFieldsChoiceName(choice)) + (os::kPathDelim == '\\' ? "\r\n" : "\n"));
  file.Commit();
}

bool SetupContext::BandFieldsFor(const GameFolder& folder, BandFieldsChoice given) const {
  return UseBandFields(folder, given != BandFieldsChoice::kAuto ? given : RememberedBandFields());
}

std::function<bool(const GameFolder&)> SetupContext::FollowBandFields(
    BandFieldsChoice given) const {
  // The remembered choice as it is at each cycle: the window may change it.
  return [setup = *this, given](const GameFolder& folder) {
    return setup.BandFieldsFor(folder, given);
  };
}

bool ParseBandFieldsChoice(const std::string& text, BandFieldsChoice& out) noexcept {
  if (text == "on")
    out = BandFieldsChoice::kOn;
  else if (text == "off")
    out = BandFieldsChoice::kOff;
  else if (text == "auto")
    out = BandFieldsChoice::kAuto;
  else
    return false;
  return true;
}

const char* BandFieldsChoiceName(BandFieldsChoice choice) noexcept {
  switch (choice) {
    case BandFieldsChoice::kOn:
      return "on";
    case BandFieldsChoice::kOff:
      return "off";
    case BandFieldsChoice::kAuto:
      break;
  }
  return "auto";
}

bool RunSucceeded(const RunOutcome& outcome) { return outcome.end == RunEnd::kFinished; }

bool RunSucceeded(const AllAccountsResult& result) {
  if (result.refused != Refusal::kNone || result.accounts.empty()) return false;
  for (const AccountResult& r : result.accounts)
    if (!RunSucceeded(r.outcome)) return false;
  return true;
}

int MatchAccount(const std::vector<std::string>& accounts, const std::string& wanted) {
  int folded = -1, folded_count = 0;
  for (size_t i = 0; i < accounts.size(); ++i) {
    if (accounts[i] == wanted) return static_cast<int>(i);
    if (os::CompareTextLocale(accounts[i], wanted) == 0) {
      folded = static_cast<int>(i);
      ++folded_count;
    }
  }
  return folded_count == 1 ? folded : -1;
}

Refusal BeginRun(const GameFolder& folder, const std::vector<std::string>& accounts,
                 const std::string& account, std::string& marker_error) {
  const Refusal refused = CheckPreconditions(folder, account);
  if (refused != Refusal::kNone) return refused;
  try {
    UpdateMarkers(folder, accounts, account);
  } catch (const std::exception& e) {
    marker_error = e.what();
  }
  return Refusal::kNone;
}

int LockWaitMs(RunStart start) {
  // Someone may have started the terminal's run and walked away: it gives
  // up. The window has its Stop button; the watch and the keeper have time.
  return start == RunStart::kByHand ? 120 * 1000 : -1;
}

std::string RefusalText(Refusal refused, const GameFolder& folder, const std::string& account) {
  if (refused == Refusal::kMusicMissing)
    return "the Music folder \"" + folder.music +
           "\" is missing (or is a link to storage that is not there); nothing was changed";
  if (refused == Refusal::kMusicUnreadable)
    return "the Music folder \"" + folder.music +
           "\" cannot be listed (its permissions do not let you read it); nothing was changed";
  if (refused == Refusal::kMusicEmpty)
    return "the Music folder \"" + folder.music +
           "\" holds no tune, while the Songbook holds songs (storage not mounted?); the "
           "Songbook was kept. To empty it, run tunecairn-cli --allow-empty, or press Start in "
           "the window and answer Yes";
  if (!account.empty())
    return "the folder of account \"" + account + "\" in \"" + folder.plugin_data +
           "\" is gone; nothing was changed or made. Log in to the game once with it to use it "
           "again.";
  return "no game account in \"" + folder.plugin_data +
         "\". Log in to the game once with each account you play music with: the game then "
         "makes the account's folder, and Tunecairn can write its Songbook.";
}

std::string FolderRefusalText(const DocumentsChoice& choice) {
  switch (choice.refused) {
    case FolderRefusal::kIsAFile:
      return "\"" + choice.named + "\" is a file, not a folder";
    case FolderRefusal::kNoSuchFolder:
      return "there is no folder \"" + choice.named + "\"";
    case FolderRefusal::kNoGameFolder:
      return std::string("there is no folder \"") + kGameFolderName + "\" in \"" + choice.named +
             "\"";
    case FolderRefusal::kNone:
      break;
  }
  return std::string();
}

std::string UnknownAccountText(const std::string& wanted) {
  return "no account \"" + wanted + "\". The accounts are:";
}

std::string Sentence(std::string clause) {
  if (!clause.empty())
    clause[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(clause[0])));
  return clause;
}

}  // namespace tunecairn
