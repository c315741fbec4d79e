#include "ui/gui_options.h"

#include "common/text.h"
#include "gamefolders/game_folders.h"
#include "ui/tunecairn_main.h"

namespace tunecairn {

GuiOptions ParseGuiOptions(int argc, const char* const* argv, const char* delay_env) {
  GuiOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--documents" && i + 1 < argc) {
      o.documents = argv[++i];
    } else {
      o.error = "Unknown option '" + a + "'. Usage: tunecairn [--documents DIR]";
    }
  }
  if (delay_env) o.pass_delay_ms = StrToIntDef(delay_env, 0);
  if (o.pass_delay_ms < 0 || o.pass_delay_ms > 1000) o.pass_delay_ms = 0;
  return o;
}

std::string PrepareDocuments(const GuiOptions& options) {
  if (!options.documents.empty()) {
    SetDocumentsFolder(options.documents);
  } else {
    const std::string docs = FindGameFolder(FinderEnvironment::Current()).documents;
    if (!docs.empty()) SetDocumentsFolder(docs);
  }
  if (!HoldsGameFolder(DocumentsFolderPath()))
    return std::string("No \"") + kGameFolderName + "\" folder found" +
           (options.documents.empty() ? "; start with --documents DIR"
                                      : " in " + options.documents);
  return std::string();
}

void StartWindowLogic(TFormTunecairnMain& form, MainView& view, const GuiOptions& options) {
  if (!options.error.empty()) view.ShowError(options.error);
  form.SetPassDelay(options.pass_delay_ms);
  const std::string missing = PrepareDocuments(options);
  form.Create();
  if (!missing.empty()) form.ShowStatus(missing);
}

}  // namespace tunecairn
