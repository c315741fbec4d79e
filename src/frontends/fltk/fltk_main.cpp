// tunecairn: the Linux window, built with FLTK. Every decision is the window
// logic's; this file shows its state and turns clicks and keys into its
// handlers.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"
#include "ui/account_watch.h"
#include "ui/folder_menu.h"
#include "ui/gui_options.h"
#include "ui/layout.h"
#include "ui/tunecairn_main.h"

#include "frontends/fltk/fltk_widgets.h"
#include "frontends/fltk/tunecairn_icon.xpm"

namespace tunecairn {
namespace {

using fltk::Gauge;
using fltk::Link;
using fltk::MainWindow;

// A text as an FLTK label shows it: "@" starts a symbol and, in menus, "&"
// marks a shortcut.
std::string LabelText(const std::string& text, bool menu) {
  std::string out;
  for (char c : text) {
    if (c == '@' || (menu && c == '&')) out += c;
    out += c;
  }
  return out;
}

int TextWidth(std::string_view text) {
  return static_cast<int>(fl_width(text.data(), static_cast<int>(text.size())) + 0.5);
}

void Enable(Fl_Widget* w, bool enabled) {
  if (enabled)
    w->activate();
  else
    w->deactivate();
}

class FltkView : public MainView {
 public:
  void Build();
  void Attach(TFormTunecairnMain* form) { form_ = form; }
  // The game-folder chooser: the folders found, then "Other folder...".
  void ChooseFolder();
  MainWindow* Window() { return window_; }

  void Show(const WindowState& s) override;
  void ProcessMessages() override { Fl::check(); }
  void ShowError(const std::string& message) override {
    fl_message_title(kProgramName);
    fl_message_icon()->label("X");
    fl_message_icon()->labelcolor(FL_WHITE);
    fl_message_icon()->color(FL_RED);
    // The box grows with its longest line, which a long path would make wider
    // than the screen: the text is broken to fit the work area.
    int x = 0, y = 0, w = 1024, h = 768;
    Fl::screen_work_area(x, y, w, h);
    fl_font(fl_message_font_, fl_message_size_ > 0 ? fl_message_size_ : FL_NORMAL_SIZE);
    const size_t width = WrapWidth(w, static_cast<int>(fl_width('W')) + 1, 120);
    fl_alert("%s", WrapText(ErrorBoxText(message), width).c_str());
  }
  void ShowNotice(const std::string& message) override {
    fl_message_title(kProgramName);
    fl_message_icon()->label("!");
    fl_message_icon()->labelcolor(FL_BLACK);
    fl_message_icon()->color(FL_YELLOW);
    fl_message("%s", message.c_str());
  }
  bool Ask(const std::string& question) override {
    fl_message_title(kProgramName);
    fl_message_icon()->label("?");
    fl_message_icon()->labelcolor(FL_BLACK);
    fl_message_icon()->color(FL_BACKGROUND2_COLOR);
    // Escape and closing the box answer with the first button: keep.
    return fl_choice("%s", "Keep", "Empty it", nullptr, question.c_str()) == 1;
  }
  void Beep() override { fl_beep(FL_BEEP_DEFAULT); }
  void OpenInfoPage(const std::string& url) override { os::OpenUrl(url); }
  void Quit() override { window_->hide(); }

 private:
  // On the user-interface thread, handed over by Fl::awake.
  static void AccountsChanged(void* self) {
    auto* view = static_cast<FltkView*>(self);
    if (view->form_) view->form_->AccountsMayHaveChanged();
  }
  int S(int v) const { return layout::Scale(v, dpi_); }
  void ShowStatusText(const std::string& status);
  std::string ChooseOtherFolder();
  void Place(Fl_Widget* w, const layout::Box& b) {
    w->resize(S(b.left), S(b.top), S(b.width), S(b.height));
    w->labelsize(S(layout::kFontHeight));
  }

  TFormTunecairnMain* form_ = nullptr;
  MainWindow* window_ = nullptr;
  Fl_Choice* combo_ = nullptr;
  Fl_Button* button_ = nullptr;
  Fl_Button* folder_ = nullptr;
  std::string folder_tip_;
  std::string status_text_;  // what the status line shows
  Fl_Check_Button* check_ = nullptr;
  Gauge* gauge_ = nullptr;
  Fl_Box* status_ = nullptr;
  std::string status_tip_;
  std::vector<std::string> labels_;
  std::vector<Fl_Menu_Item> items_;
  WindowState shown_;
  bool first_show_ = true;
  int dpi_ = 96;
  // Account folders the game makes while the window is open.
  AccountWatch watch_{[this] { Fl::awake(&FltkView::AccountsChanged, this); }};
  GameFolder watched_;
  bool watching_ = false;
};

void FltkView::Build() {
  float h = 96, v = 96;
  Fl::screen_dpi(h, v);
  dpi_ = std::max(96, static_cast<int>(v + 0.5f));
  window_ = new MainWindow(S(layout::kClientWidth), S(layout::kClientHeight), kWindowCaption);
  window_->xclass("tunecairn");
  window_->iconlabel(kApplicationTitle);
  window_->color(FL_BACKGROUND_COLOR);
  // Focusable controls first: the Tab order follows the children's order.
  combo_ = new Fl_Choice(0, 0, 1, 1);
  Place(combo_, layout::kComboBoxAccount);
  combo_->textsize(S(layout::kFontHeight));
  combo_->callback(
      [](Fl_Widget* w, void* self) {
        auto* view = static_cast<FltkView*>(self);
        view->form_->AccountChosen(static_cast<Fl_Choice*>(w)->value());
      },
      this);
  button_ = new Fl_Button(0, 0, 1, 1, layout::kButtonStartStop.text);
  Place(button_, layout::kButtonStartStop);
  button_->callback(
      [](Fl_Widget*, void* self) { static_cast<FltkView*>(self)->form_->StartStopClicked(); },
      this);
  window_->default_button = button_;
  // Activated again: the game may have made an account meanwhile.
  window_->on_focus = [this] {
    if (form_) form_->AccountsMayHaveChanged();
  };
  folder_ = new Fl_Button(0, 0, 1, 1, layout::kButtonFolder.text);
  Place(folder_, layout::kButtonFolder);
  folder_->hide();
  folder_->callback([](Fl_Widget*, void* self) { static_cast<FltkView*>(self)->ChooseFolder(); },
                    this);
  check_ = new Fl_Check_Button(0, 0, 1, 1, layout::kCheckBoxIgnore.text);
  Place(check_, layout::kCheckBoxIgnore);
  check_->value(1);
  {
    // Wide enough for its caption in the font at hand, so no part of it is
    // left unpainted when the box changes state.
    fl_font(check_->labelfont(), check_->labelsize());
    const int need = static_cast<int>(fl_width(layout::kCheckBoxIgnore.text)) + S(24);
    if (need > check_->w()) check_->size(need, check_->h());
  }
  check_->callback(
      [](Fl_Widget* w, void* self) {
        static_cast<FltkView*>(self)->form_->IgnoreToggled(
            static_cast<Fl_Check_Button*>(w)->value() != 0);
      },
      this);
  gauge_ = new Gauge(0, 0, 1, 1);
  Place(gauge_, layout::kGauge);
  gauge_->hide();
  auto* account = new Fl_Box(0, 0, 1, 1, layout::kLabelAccount.text);
  Place(account, layout::kLabelAccount);
  account->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  auto* version = new Fl_Box(0, 0, 1, 1, layout::kLabelVersion.text);
  Place(version, layout::kLabelVersion);
  version->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  auto* link = new Link(0, 0, 1, 1, layout::kLabelClick.text);
  Place(link, layout::kLabelClick);
  {
    // Let the link grow to the left rather than cut its text.
    fl_font(link->labelfont(), link->labelsize());
    const int need = static_cast<int>(fl_width(layout::kLabelClick.text)) + 6;
    const int right = S(layout::kLabelClick.left + layout::kLabelClick.width);
    if (need > link->w()) link->resize(right - need, link->y(), need, link->h());
  }
  link->callback([](Fl_Widget*, void* self) { static_cast<FltkView*>(self)->form_->LinkClicked(); },
                 this);
  status_ = new Fl_Box(0, 0, 1, 1);
  Place(status_, layout::kStatusBar);
  status_->box(FL_THIN_DOWN_BOX);
  status_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  window_->end();
  window_->size_range(window_->w(), window_->h(), window_->w(), window_->h());
  window_->position((Fl::w() - window_->w()) / 2, (Fl::h() - window_->h()) / 2);
  window_->callback(
      [](Fl_Widget* w, void* self) {
        // Escape does not close the window; a close waits for a run to end.
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        auto* view = static_cast<FltkView*>(self);
        if (!view->form_ || view->form_->CloseRequested()) w->hide();
      },
      this);
  static Fl_Pixmap pixmap(tunecairn_icon_xpm);
  static Fl_RGB_Image icon(&pixmap, FL_BACKGROUND_COLOR);
  window_->icon(&icon);
}

void FltkView::Show(const WindowState& s) {
  if (first_show_ || s.accounts != shown_.accounts) {
    labels_.clear();
    for (const std::string& a : s.accounts) {
      std::string label;
      for (char c : a) label += c == '&' ? "&&" : std::string(1, c);  // no shortcut marks
      labels_.push_back(label);
    }
    items_.assign(labels_.size() + 1, Fl_Menu_Item{});
    for (size_t i = 0; i < labels_.size(); ++i) {
      items_[i].text = labels_[i].c_str();
      items_[i].labelsize_ = static_cast<Fl_Fontsize>(S(layout::kFontHeight));
    }
    combo_->menu(items_.data());
    combo_->redraw();  // a new list at the same position draws nothing by itself
  }
  combo_->value(s.selected);
  Enable(combo_, s.account_enabled);
  Enable(check_, s.ignore_enabled);
  check_->value(s.ignore_checked ? 1 : 0);
  if (first_show_ || s.button_caption != shown_.button_caption)
    button_->copy_label(s.button_caption.c_str());
  Enable(button_, s.button_enabled);
  if (s.folder_choice || !s.game_folders.empty() || !s.game_folder.empty()) folder_->show();
  Enable(folder_, s.folder_choice);
  if (first_show_ || s.game_folder != shown_.game_folder) {
    folder_tip_ = s.game_folder.empty() ? "Choose the game folder"
                                        : "Game folder: " + s.game_folder + " (click to change)";
    folder_->tooltip(folder_tip_.c_str());
  }
  if (s.gauge_visible)
    gauge_->show();
  else
    gauge_->hide();
  gauge_->Progress(s.gauge_progress);
  const std::string status = StatusLineText(s);
  if (first_show_ || status != status_text_) {
    status_text_ = status;
    ShowStatusText(status);
  }
  if ((first_show_ || s.focus_requests != shown_.focus_requests) &&
      s.active == Control::kButtonStartStop)
    button_->take_focus();
  shown_ = s;
  first_show_ = false;
  if (form_ && (!watching_ || !(form_->Folder() == watched_))) {
    watched_ = form_->Folder();
    watching_ = true;
    watch_.Follow(watched_);
  }
}

// A status too long for the line loses its middle, so that its start (what
// it is about, a launcher's name) and its end (the last folders of a path)
// stay; the whole text is the line's tooltip.
void FltkView::ShowStatusText(const std::string& status) {
  fl_font(status_->labelfont(), status_->labelsize());
  const int room = status_->w() - TextWidth(" ") - Fl::box_dw(status_->box()) - S(6);
  const std::string shown = ShortenMiddle(status, room, TextWidth);
  status_->copy_label((" " + LabelText(shown, false)).c_str());
  status_tip_ = shown == status ? std::string() : status;
  status_->tooltip(status_tip_.empty() ? nullptr : status_tip_.c_str());
  if (const char* dump = std::getenv("TUNECAIRN_STATUS_FILE")) {
    // For the window tests: each status line as shown, and its tooltip.
    if (std::FILE* f = std::fopen(dump, "a")) {
      std::fprintf(f, "%s\t%s\n", shown.c_str(), status_tip_.c_str());
      std::fclose(f);
    }
  }
}

void FltkView::ChooseFolder() {
  if (!form_ || !shown_.folder_choice) return;
  form_->GameFolderMenuOpening();
  const std::vector<FolderMenuEntry> menu = FolderMenu(shown_.game_folders, shown_.game_folder);
  // Each entry: the launcher, its accounts and tunes, and the path, cut in
  // its middle where the whole line would be wider than most of the screen.
  const Fl_Fontsize size = static_cast<Fl_Fontsize>(S(layout::kFontHeight));
  fl_font(FL_HELVETICA, size);
  // The menu opens below the account list, at the window's left edge, and
  // must not run off the screen.
  const int room = std::max(S(320), Fl::w() - window_->x() - S(48));
  std::vector<std::string> texts;
  for (const FolderMenuEntry& e : menu) {
    const std::string head = (e.in_use ? "* " : "   ") + e.head + "   ";
    texts.push_back(head + ShortenMiddle(e.documents, room - TextWidth(head), TextWidth));
  }
  texts.push_back("Other folder...");
  const size_t other = menu.size();
  const std::vector<BandFieldsMenuEntry> band = BandFieldsMenu(form_->BandFields());
  for (const BandFieldsMenuEntry& b : band) texts.push_back(b.text);
  if (const char* dump = std::getenv("TUNECAIRN_MENU_FILE")) {
    // For the window tests: the entries as shown, the marked choice with "* ".
    if (std::FILE* f = std::fopen(dump, "w")) {
      for (size_t i = 0; i < texts.size(); ++i) {
        const bool marked = i > other && band[i - other - 1].in_use;
        std::fprintf(f, "%s%s\n", marked ? "* " : "", texts[i].c_str());
      }
      std::fclose(f);
    }
  }
  std::vector<std::string> labels;
  for (const std::string& t : texts) labels.push_back(LabelText(t, true));
  std::vector<Fl_Menu_Item> items(labels.size() + 1, Fl_Menu_Item{});
  for (size_t i = 0; i < labels.size(); ++i) {
    items[i].text = labels[i].c_str();
    items[i].labelsize_ = size;
  }
  if (!menu.empty()) items[menu.size() - 1].flags |= FL_MENU_DIVIDER;
  items[other].flags |= FL_MENU_DIVIDER;
  for (size_t i = 0; i < band.size(); ++i)
    items[other + 1 + i].flags |=
        FL_MENU_RADIO | (band[i].in_use ? static_cast<int>(FL_MENU_VALUE) : 0);
  const Fl_Menu_Item* picked = items[0].popup(0, folder_->y() + folder_->h());
  if (!picked || !form_->FolderMenuPicked(static_cast<size_t>(picked - items.data()), menu, band))
    return;
  const std::string dir = ChooseOtherFolder();
  if (!dir.empty()) form_->GameFolderChosen(dir);
}

// "Other folder...": a line to type or paste the path into, taken as it
// is written ("~" is the home), and the folder chooser behind "Browse...".
// (FLTK's own chooser, the fall-back, completes in its name field while one
// types and mangles a typed path, so the line is where paths are typed.)
std::string FltkView::ChooseOtherFolder() {
  const Fl_Fontsize size = static_cast<Fl_Fontsize>(S(layout::kFontHeight));
  Fl_Double_Window dialog(S(440), S(96), "Other game folder");
  auto* prompt = new Fl_Box(S(8), S(6), S(424), S(20),
                            "The folder that holds \"The Lord of the Rings Online\":");
  prompt->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  prompt->labelsize(size);
  auto* path = new Fl_Input(S(8), S(30), S(336), S(24));
  path->textsize(size);
  path->value(shown_.game_folder.c_str());
  auto* browse = new Fl_Button(S(350), S(30), S(82), S(24), "&Browse...");
  browse->labelsize(size);
  auto* ok = new Fl_Return_Button(S(262), S(64), S(82), S(24), "OK");
  ok->labelsize(size);
  auto* cancel = new Fl_Button(S(350), S(64), S(82), S(24), "Cancel");
  cancel->labelsize(size);
  dialog.end();
  dialog.set_modal();
  int answer = 0;  // 1 OK, -1 cancelled
  ok->callback([](Fl_Widget*, void* a) { *static_cast<int*>(a) = 1; }, &answer);
  cancel->callback([](Fl_Widget*, void* a) { *static_cast<int*>(a) = -1; }, &answer);
  dialog.callback([](Fl_Widget*, void* a) { *static_cast<int*>(a) = -1; }, &answer);
  browse->callback(
      [](Fl_Widget*, void* input) {
        auto* field = static_cast<Fl_Input*>(input);
        // The desktop's own chooser (GTK's) where the system has it, else
        // FLTK's; either starts at the folder typed so far.
        Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
        chooser.title("Choose the folder that holds \"The Lord of the Rings Online\"");
        chooser.directory(field->value()[0] ? field->value() : os::HomeFolder().c_str());
        if (chooser.show() == 0 && chooser.filename() && chooser.filename()[0])
          field->value(chooser.filename());
      },
      path);
  dialog.position(window_->x() + (window_->w() - dialog.w()) / 2, window_->y() + S(20));
  dialog.show();
  path->take_focus();
  path->position(path->size(), 0);
  while (dialog.shown() && answer == 0) Fl::wait();
  dialog.hide();
  if (answer != 1) return std::string();
  std::string typed = path->value();
  if (typed == "~" || typed.rfind("~/", 0) == 0) typed = os::HomeFolder() + typed.substr(1);
  return typed;
}

// FLTK writes a settings file of its own, ~/.fltk/fltk.org/fltk.prefs (and
// filechooser.prefs beside it), the first time it reads its options or builds
// a file chooser; the file's place is taken from HOME at that moment. Both
// happen here once, before any thread, with HOME where no folder can be made:
// FLTK keeps its defaults in memory and the window leaves no file behind.
void KeepFltkSettingsInMemory() {
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  setenv("HOME", "/dev/null", 1);
  Fl::option(Fl::OPTION_VISIBLE_FOCUS);
  { Fl_File_Chooser chooser(".", "*", Fl_File_Chooser::DIRECTORY, ""); }
  // FLTK's own folder chooser rather than the desktop's, where that one
  // misbehaves (and for the window tests' fall-back).
  if (!os::EnvironmentVariable("TUNECAIRN_FLTK_CHOOSER").empty())
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
  if (home)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
}

int Main(int argc, char** argv) {
  os::PrepareProcess();
  const GuiOptions options = ParseGuiOptions(argc, argv, std::getenv("TUNECAIRN_PASS_DELAY_MS"));
  // Answered before any display is opened: these work without one.
  if (options.help || options.version) {
    std::fputs((options.help ? GuiHelpText() : GuiVersionText()).c_str(), stdout);
    return 0;
  }
  KeepFltkSettingsInMemory();
  if (options.background) {
    std::fputs(
        "tunecairn: on Linux the Songbooks are kept up to date in the background by the\n"
        "tunecairn-watch user service: tunecairn-cli --autostart on\n",
        stderr);
    return 2;
  }
  Fl::scheme("gtk+");
  Fl::visible_focus(1);
  Fl::lock();  // lets the account watch's thread wake the event loop
  FltkView view;
  view.Build();
  TFormTunecairnMain form(view, SetupContext::Current());
  view.Attach(&form);
  StartWindowLogic(form, view, options);
  view.Window()->show();
  return Fl::run();
}

}  // namespace
}  // namespace tunecairn

int main(int argc, char** argv) { return tunecairn::Main(argc, argv); }
