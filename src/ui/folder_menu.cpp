#include "ui/folder_menu.h"

namespace tunecairn {

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::vector<FolderMenuEntry> FolderMenu(const std::vector<GameFolderCandidate>& candidates,
                                        const std::string& in_use) {
  std::vector<FolderMenuEntry> menu;
  bool listed = false;
  for (const GameFolderCandidate& c : candidates) {
    FolderMenuEntry e;
    e.documents = c.place.documents;
    e.head = std::string(SourceName(c.place.source)) + ": " + CandidateSummary(c);
    e.in_use = !in_use.empty() && SameDocuments(c.place.documents, in_use);
    e.unused = c.Unused();
    listed = listed || e.in_use;
    menu.push_back(std::move(e));
  }
  if (!listed && !in_use.empty()) {
    const GameFolderCandidate c = ExamineGameFolder({in_use, GameFolderSource::kChosen}, true);
    menu.push_back({c.place.documents,
                    std::string(SourceName(c.place.source)) + ": " + CandidateSummary(c), true,
                    c.Unused()});
  }
  return menu;
}

std::vector<BandFieldsMenuEntry> BandFieldsMenu(BandFieldsChoice in_use) {
  struct Item {
    BandFieldsChoice choice;
    const char* word;
  };
  // "automatic": written when the band edition is installed in the game folder.
  static constexpr Item kItems[] = {{BandFieldsChoice::kAuto, "automatic"},
                                    {BandFieldsChoice::kOn, "always"},
                                    {BandFieldsChoice::kOff, "never"}};
  std::vector<BandFieldsMenuEntry> menu;
  for (const Item& i : kItems)
    menu.push_back({i.choice, std::string("Band edition's fields: ") + i.word, i.choice == in_use});
  return menu;
}

std::string GameFolderStatus(const std::vector<GameFolderCandidate>& candidates,
                             const std::string& documents) {
  const GameFolderCandidate* c = FindCandidate(candidates, documents);
  if (!c || c->place.source == GameFolderSource::kChosen) return "Game folder: " + documents;
  return std::string("Game folder (") + SourceName(c->place.source) + "): " + documents;
}

std::string ShortenMiddle(std::string_view text, int max_width,
                          const std::function<int(std::string_view)>& width) {
  if (width(text) <= max_width) return std::string(text);
  const std::string_view dots = "...";
  // Fewer and fewer bytes kept, half from each end, until it fits.
  for (size_t keep = text.size(); keep-- > 0;) {
    size_t head = (keep + 1) / 2, tail = keep - head;
    while (head > 0 && head < text.size() && IsContinuation(text[head])) --head;
    size_t tail_start = text.size() - tail;
    while (tail_start < text.size() && IsContinuation(text[tail_start])) ++tail_start;
    std::string s(text.substr(0, head));
    s += dots;
    s += text.substr(tail_start);
    if (width(s) <= max_width || keep == 0) return s;
  }
  return std::string(dots);
}

}  // namespace tunecairn
