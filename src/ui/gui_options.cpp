#include "ui/gui_options.h"

#include "common/text.h"
#include "gamefolders/game_folders.h"
#include "setup/setup.h"
#include "ui/tunecairn_main.h"

namespace tunecairn {

GuiOptions ParseGuiOptions(int argc, const char* const* argv, const char* delay_env) {
  GuiOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--background") {
      o.background = true;
    } else if (a == "--documents" && i + 1 < argc && argv[i + 1][0] != '\0') {
      o.documents = argv[++i];
    } else if (a.rfind("--documents=", 0) == 0 && a.size() > 12) {
      o.documents = a.substr(12);
    } else {
      o.error = "Unknown option '" + a + "'. Usage: tunecairn [--background] [--documents DIR]";
    }
  }
  if (delay_env) o.pass_delay_ms = StrToIntDef(delay_env, 0);
  if (o.pass_delay_ms < 0 || o.pass_delay_ms > 1000) o.pass_delay_ms = 0;
  return o;
}

std::string GuiHelpText() {
  return "Usage: tunecairn [--background] [--documents DIR]\n"
         "\n"
         "Opens the window that brings the Songbook plug-in's data file of a game\n"
         "account up to date with the tune files in the game's Music folder.\n"
         "\n"
         "  --documents DIR   the folder that holds \"The Lord of the Rings Online\"\n"
         "                    (without it the game's folder is looked for)\n"
         "  --background      (Windows) no window: an icon in the notification area\n"
         "                    while every account's Songbook is kept up to date\n"
         "  --help            show this text\n"
         "  --version         show the version\n"
         "\n"
         "tunecairn-cli is the same updater for the terminal.\n";
}

std::string GuiVersionText() { return "tunecairn 1.4\n"; }

void StartWindowLogic(TFormTunecairnMain& form, MainView& view, const GuiOptions& options) {
  if (!options.error.empty()) view.ShowError(options.error);
  form.SetPassDelay(options.pass_delay_ms);
  const SetupContext& setup = form.SetupInUse();
  DocumentsChoice choice = setup.Choose(options.documents);
  // Nothing named and nothing found: the system's Documents, where the game
  // puts its folder at the first start.
  if (!choice.Named() && choice.search.documents.empty())
    choice.folder = GameFolderAt(setup.Environment().SystemDocuments());
  const bool found = HoldsGameFolder(choice.folder.documents);
  form.Create(choice);
  // Where the game runs in a prefix, which one is in use is worth saying;
  // on Windows only when it is not the system's own Documents.
  const bool say_folder =
      setup.Environment().search_prefixes ||
      !SameDocuments(choice.folder.documents, setup.Environment().system_documents);
  form.OfferGameFolders(choice.search.candidates, found ? choice.folder.documents : "", say_folder);
  if (choice.Named() && !found) form.ShowStatus(Sentence(FolderRefusalText(choice)));
}

}  // namespace tunecairn
