// The window's view over Win32 controls: what the window logic shows, and
// the messages it turns into the logic's events.
#pragma once

#include "frontends/win32/win32_api.h"

#include <string>

#include "common/game_folder.h"
#include "platform/os.h"
#include "ui/account_watch.h"
#include "ui/layout.h"
#include "ui/main_view.h"
#include "ui/tunecairn_main.h"

namespace tunecairn {

enum : int {
  kIdCombo = 101,
  kIdButton,
  kIdCheck,
  kIdStatus,
  kIdGauge,
  kIdLink,
  kIdLabelAccount,
  kIdLabelVersion,
  kIdFolder,
};

// Posted by the account watch's thread: the accounts may have changed.
constexpr UINT kMsgAccounts = WM_APP + 3;

// The system menu's own item; such ids keep their low four bits clear.
constexpr UINT kSysKeeper = 0x0100;
constexpr const char* kSysKeeperText = "&Keep Songbooks up to date in the background";
constexpr int kComboBorders = 6;  // a closed drop-down list around its selection field
const char kGaugeClass[] = "TunecairnGauge";

class Win32View : public MainView {
 public:
  ~Win32View() override {
    if (font_) DeleteObject(font_);
    if (link_font_) DeleteObject(link_font_);
  }

  bool Create(HINSTANCE instance);
  void Attach(TFormTunecairnMain* form) { form_ = form; }
  void SetDocuments(const std::string& documents) { documents_ = documents; }
  HWND Main() const { return main_; }

  void Show(const WindowState& s) override;
  void ProcessMessages() override;
  void ShowError(const std::string& message) override {
    // The box grows with its longest line, which a long path would make wider
    // than the screen: the text is broken to fit the work area.
    RECT work{0, 0, 1024, 768};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const size_t width =
        WrapWidth(work.right - work.left, MulDiv(12, dpi_, 96), MulDiv(150, dpi_, 96));
    Box(WrapText(ErrorBoxText(message), width), MB_OK | MB_ICONERROR);
  }
  void ShowNotice(const std::string& message) override { Box(message, MB_OK | MB_ICONWARNING); }
  bool Ask(const std::string& question) override {
    return Box(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
  }
  void Beep() override { os::Beep(); }
  void OpenInfoPage(const std::string& url) override { os::OpenUrl(url); }
  void Quit() override { DestroyWindow(main_); }

  static LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK GaugeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK LinkProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR);

 private:
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  HWND Child(const char* cls, const layout::Box& box, DWORD style, int id);
  void Layout(int dpi);
  void PaintGauge(HWND hwnd);
  void DumpLayout() const;
  void FocusStartStop();
  void ToggleKeeper();
  int Box(const std::string& text, UINT type);
  // The "..." menu: the game folders found, then "Other folder...".
  void ChooseFolder();
  std::string PickFolder();

  TFormTunecairnMain* form_ = nullptr;
  HWND main_ = nullptr, combo_ = nullptr, button_ = nullptr, check_ = nullptr, folder_ = nullptr;
  HWND tooltip_ = nullptr;
  std::string folder_tip_;
  HWND status_ = nullptr, gauge_ = nullptr, link_ = nullptr, label_account_ = nullptr,
       label_version_ = nullptr;
  HFONT font_ = nullptr, link_font_ = nullptr;
  int dpi_ = 96;
  std::string status_text_;  // what the status bar shows
  WindowState shown_;
  bool first_show_ = true;
  bool applying_ = false;  // our own changes raise no handler
  bool link_hot_ = false;
  HCURSOR saved_cursor_ = nullptr;
  HWND saved_focus_ = nullptr;  // the focused control while the window is inactive
  int gauge_progress_ = 0;
  std::string documents_;  // --documents, handed on to the keeper
  // Account folders the game makes while the window is open.
  AccountWatch watch_{[this] { PostMessageA(main_, kMsgAccounts, 0, 0); }};
  GameFolder watched_;
  bool watching_ = false;
};

}  // namespace tunecairn
