// tunecairn.exe: the Windows window. Plain Win32 and common controls; every
// decision is the window logic's, this file only shows its state and turns
// clicks and keys into its handlers.
#include "frontends/win32/keeper_win32.h"
#include "frontends/win32/win32_api.h"
#include "frontends/win32/win32_view.h"
#include "frontends/win32/window_end.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os.h"
#include "ui/folder_menu.h"
#include "ui/gui_options.h"
#include "ui/keeper.h"
#include "ui/layout.h"
#include "ui/tunecairn_main.h"

namespace tunecairn {
namespace {

// COLORREF is 0x00BBGGRR.
uint32_t ToRgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
COLORREF FromRgb(uint32_t c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// The system's link colour where it reads on the window's face (some themes
// make it a light grey there).
COLORREF LinkTextColour() {
  return FromRgb(LinkColour(ToRgb(GetSysColor(COLOR_HOTLIGHT)), ToRgb(GetSysColor(COLOR_BTNFACE))));
}
int WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (get && hwnd) {
    const UINT dpi = get(hwnd);
    if (dpi) return static_cast<int>(dpi);
  }
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

Win32View* g_view = nullptr;

}  // namespace

HWND Win32View::Child(const char* cls, const layout::Box& box, DWORD style, int id) {
  return CreateWindowExA(0, cls, box.text, WS_CHILD | WS_VISIBLE | style, box.left, box.top,
                         box.width, box.height, main_,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                         GetModuleHandleA(nullptr), nullptr);
}

bool Win32View::Create(HINSTANCE instance) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);

  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = MainProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kMainClass;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  if (!RegisterClassExA(&wc)) return false;
  WNDCLASSEXA gc{};
  gc.cbSize = sizeof gc;
  gc.lpfnWndProc = GaugeProc;
  gc.hInstance = instance;
  gc.hCursor = wc.hCursor;
  gc.lpszClassName = kGaugeClass;
  RegisterClassExA(&gc);

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  main_ = CreateWindowExA(WS_EX_CONTROLPARENT, kMainClass, kWindowCaption, style, CW_USEDEFAULT,
                          CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, nullptr);
  if (!main_) return false;
  // The Tab order is the creation order of the focusable controls.
  combo_ = Child(WC_COMBOBOXA, layout::kComboBoxAccount, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL,
                 kIdCombo);
  button_ = Child("BUTTON", layout::kButtonStartStop, BS_DEFPUSHBUTTON | WS_TABSTOP, kIdButton);
  folder_ = Child("BUTTON", layout::kButtonFolder, BS_PUSHBUTTON | WS_TABSTOP, kIdFolder);
  ShowWindow(folder_, SW_HIDE);
  check_ = Child("BUTTON", layout::kCheckBoxIgnore, BS_AUTOCHECKBOX | WS_TABSTOP, kIdCheck);
  gauge_ = Child(kGaugeClass, layout::kGauge, WS_BORDER, kIdGauge);
  ShowWindow(gauge_, SW_HIDE);
  label_account_ = Child("STATIC", layout::kLabelAccount, SS_LEFT, kIdLabelAccount);
  label_version_ = Child("STATIC", layout::kLabelVersion, SS_LEFT, kIdLabelVersion);
  link_ = Child("STATIC", layout::kLabelClick, SS_LEFT | SS_NOTIFY, kIdLink);
  SetWindowSubclass(link_, LinkProc, 1, 0);
  // Placed by the layout table, not by the bar itself.
  status_ = CreateWindowExA(
      0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN, 0, 0, 0, 0,
      main_, reinterpret_cast<HMENU>(static_cast<intptr_t>(kIdStatus)), instance, nullptr);
  SendMessageA(status_, SB_SIMPLE, TRUE, 0);
  tooltip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, main_,
                             nullptr, instance, nullptr);
  if (tooltip_) {
    TTTOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = main_;
    tool.uId = reinterpret_cast<UINT_PTR>(folder_);
    tool.lpszText = const_cast<char*>("Choose the game folder");
    SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageA(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
  }
  HMENU system = GetSystemMenu(main_, FALSE);
  AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(system, MF_STRING, kSysKeeper, kSysKeeperText);
  SendMessageA(check_, BM_SETCHECK, BST_CHECKED, 0);
  Layout(WindowDpi(main_));
  return true;
}

void Win32View::Layout(int dpi) {
  dpi_ = dpi;
  using layout::Scale;
  if (font_) DeleteObject(font_);
  if (link_font_) DeleteObject(link_font_);
  font_ = CreateFontA(-Scale(layout::kFontHeight, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
  link_font_ = CreateFontA(-Scale(layout::kFontHeight, dpi), 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
  struct Placed {
    HWND hwnd;
    const layout::Box& box;
  } placed[] = {{combo_, layout::kComboBoxAccount},
                {button_, layout::kButtonStartStop},
                {folder_, layout::kButtonFolder},
                {check_, layout::kCheckBoxIgnore},
                {gauge_, layout::kGauge},
                {label_account_, layout::kLabelAccount},
                {label_version_, layout::kLabelVersion},
                {link_, layout::kLabelClick}};
  for (const Placed& p : placed) {
    // A drop-down list's height includes its open list.
    const int h = p.hwnd == combo_ ? Scale(p.box.height, dpi) * 8 : Scale(p.box.height, dpi);
    MoveWindow(p.hwnd, Scale(p.box.left, dpi), Scale(p.box.top, dpi), Scale(p.box.width, dpi), h,
               TRUE);
    SendMessageA(p.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(p.hwnd == link_ ? link_font_ : font_),
                 TRUE);
  }
  {
    // A substituted font may be wider than the one the layout was made for:
    // let the link grow to the left rather than cut its text.
    HDC dc = GetDC(link_);
    HGDIOBJ old = SelectObject(dc, link_font_);
    SIZE size{};
    GetTextExtentPoint32A(dc, layout::kLabelClick.text,
                          static_cast<int>(std::strlen(layout::kLabelClick.text)), &size);
    SelectObject(dc, old);
    ReleaseDC(link_, dc);
    const int right = Scale(layout::kLabelClick.left + layout::kLabelClick.width, dpi);
    const int width =
        std::max(Scale(layout::kLabelClick.width, dpi), static_cast<int>(size.cx) + 1);
    MoveWindow(link_, right - width, Scale(layout::kLabelClick.top, dpi), width,
               Scale(layout::kLabelClick.height, dpi), TRUE);
  }
  SendMessageA(combo_, CB_SETITEMHEIGHT, 0, Scale(13, dpi));
  // The closed list's height is its selection field's plus the 3-D border.
  SendMessageA(combo_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
               Scale(layout::kComboBoxAccount.height, dpi) - kComboBorders);
  RECT rc{0, 0, Scale(layout::kClientWidth, dpi), Scale(layout::kClientHeight, dpi)};
  AdjustWindowRectEx(&rc, static_cast<DWORD>(GetWindowLongPtrA(main_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrA(main_, GWL_EXSTYLE)));
  SetWindowPos(main_, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  MoveWindow(status_, Scale(layout::kStatusBar.left, dpi), Scale(layout::kStatusBar.top, dpi),
             Scale(layout::kStatusBar.width, dpi), Scale(layout::kStatusBar.height, dpi), TRUE);
  DumpLayout();
}

// For the window tests: every control's place in client pixels, one a line
// ("name left top width height"), written where TUNECAIRN_LAYOUT_FILE says.
void Win32View::DumpLayout() const {
  const char* path = std::getenv("TUNECAIRN_LAYOUT_FILE");
  if (!path || !*path) return;
  FILE* f = std::fopen(path, "wb");
  if (!f) return;
  const struct {
    const char* name;
    HWND hwnd;
  } controls[] = {{"ComboBoxAccount", combo_}, {"ButtonStartStop", button_},
                  {"CheckBoxIgnore", check_},  {"Gauge", gauge_},
                  {"StatusBar", status_},      {"LabelClick", link_},
                  {"ButtonFolder", folder_}};
  for (const auto& c : controls) {
    RECT r;
    GetWindowRect(c.hwnd, &r);
    MapWindowPoints(nullptr, main_, reinterpret_cast<POINT*>(&r), 2);
    std::fprintf(f, "%s %ld %ld %ld %ld\n", c.name, r.left, r.top, r.right - r.left,
                 r.bottom - r.top);
  }
  std::fclose(f);
}

void Win32View::Show(const WindowState& s) {
  applying_ = true;
  if (first_show_ || s.accounts != shown_.accounts) {
    SendMessageA(combo_, CB_RESETCONTENT, 0, 0);
    for (const std::string& a : s.accounts)
      SendMessageA(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(a.c_str()));
  }
  if (first_show_ || s.accounts != shown_.accounts || s.selected != shown_.selected ||
      s.selection_refusals != shown_.selection_refusals)
    SendMessageA(combo_, CB_SETCURSEL, static_cast<WPARAM>(s.selected), 0);
  if (first_show_ || s.account_enabled != shown_.account_enabled)
    EnableWindow(combo_, s.account_enabled);
  if (first_show_ || s.ignore_enabled != shown_.ignore_enabled)
    EnableWindow(check_, s.ignore_enabled);
  if (first_show_ || s.ignore_checked != shown_.ignore_checked)
    SendMessageA(check_, BM_SETCHECK, s.ignore_checked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (first_show_ || s.button_caption != shown_.button_caption)
    SetWindowTextA(button_, s.button_caption.c_str());
  if (first_show_ || s.button_enabled != shown_.button_enabled)
    EnableWindow(button_, s.button_enabled);
  if (s.folder_choice || !s.game_folders.empty() || !s.game_folder.empty())
    ShowWindow(folder_, SW_SHOWNA);
  if (first_show_ || s.folder_choice != shown_.folder_choice)
    EnableWindow(folder_, s.folder_choice);
  if (tooltip_ && (first_show_ || s.game_folder != shown_.game_folder)) {
    folder_tip_ = s.game_folder.empty() ? "Choose the game folder"
                                        : "Game folder: " + s.game_folder + " (click to change)";
    TTTOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = main_;
    tool.uId = reinterpret_cast<UINT_PTR>(folder_);
    tool.lpszText = folder_tip_.data();
    SendMessageA(tooltip_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
  }
  if (first_show_ || s.gauge_visible != shown_.gauge_visible)
    ShowWindow(gauge_, s.gauge_visible ? SW_SHOWNA : SW_HIDE);
  if (s.gauge_progress != gauge_progress_) {
    gauge_progress_ = s.gauge_progress;
    InvalidateRect(gauge_, nullptr, FALSE);
  }
  const std::string status = StatusLineText(s);
  if (first_show_ || status != status_text_) {
    status_text_ = status;
    SendMessageA(status_, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(status.c_str()));
  }
  if ((first_show_ || s.focus_requests != shown_.focus_requests) &&
      s.active == Control::kButtonStartStop)
    FocusStartStop();
  shown_ = s;
  first_show_ = false;
  applying_ = false;
  if (form_ && (!watching_ || !(form_->Folder() == watched_))) {
    watched_ = form_->Folder();
    watching_ = true;
    watch_.Follow(watched_);
  }
}

int Win32View::Box(const std::string& text, UINT type) {
  return MessageBoxA(main_, text.c_str(), kProgramName, type);
}

namespace {

// For the window tests: each entry as shown, written where
// TUNECAIRN_MENU_FILE says.
void DumpMenu(const std::vector<std::string>& texts) {
  const char* path = std::getenv("TUNECAIRN_MENU_FILE");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "wb")) {
    for (const std::string& t : texts) std::fprintf(f, "%s\n", t.c_str());
    std::fclose(f);
  }
}

}  // namespace

void Win32View::ChooseFolder() {
  if (!form_ || !shown_.folder_choice) return;
  form_->GameFolderMenuOpening();
  const std::vector<FolderMenuEntry> menu = FolderMenu(shown_.game_folders, shown_.game_folder);
  // Each entry: the launcher, its accounts and tunes, and the path, cut in
  // its middle where the line would be longer than a menu should be.
  const auto chars = [](std::string_view t) { return static_cast<int>(t.size()); };
  std::vector<std::string> texts;
  for (const FolderMenuEntry& e : menu)
    texts.push_back(e.head + "   " + ShortenMiddle(e.documents, 72, chars));
  texts.push_back("Other folder...");
  const size_t other = menu.size();
  const std::vector<BandFieldsMenuEntry> band = BandFieldsMenu(form_->BandFields());
  std::vector<std::string> dumped = texts;
  for (const BandFieldsMenuEntry& b : band) {
    texts.push_back(b.text);
    dumped.push_back((b.in_use ? "* " : "") + b.text);  // the marked choice with "* "
  }
  DumpMenu(dumped);
  HMENU popup = CreatePopupMenu();
  for (size_t i = 0; i < texts.size(); ++i) {
    if ((i == other && i > 0) || i == other + 1) AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    std::string label;  // "&" marks a mnemonic in a menu
    for (char c : texts[i]) label += c == '&' ? std::string("&&") : std::string(1, c);
    const bool in_use = i < menu.size() && menu[i].in_use;
    AppendMenuA(popup, static_cast<UINT>(MF_STRING) | static_cast<UINT>(in_use ? MF_CHECKED : 0),
                static_cast<UINT_PTR>(i + 1), label.c_str());
  }
  for (size_t i = 0; i < band.size(); ++i)
    if (band[i].in_use) {
      const UINT first = static_cast<UINT>(other + 2);
      CheckMenuRadioItem(popup, first, first + static_cast<UINT>(band.size()) - 1,
                         first + static_cast<UINT>(i), MF_BYCOMMAND);
    }
  RECT r;
  GetWindowRect(folder_, &r);
  const UINT picked = static_cast<UINT>(
      TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTBUTTON | TPM_RIGHTALIGN, r.right,
                     r.bottom, 0, main_, nullptr));
  DestroyMenu(popup);
  if (picked == 0 || !form_->FolderMenuPicked(picked - 1, menu, band)) return;
  const std::string dir = PickFolder();
  // The key that closed the picker (Enter) must not reach Start as well.
  MSG key;
  while (PeekMessageA(&key, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
  if (!dir.empty()) form_->GameFolderChosen(dir);
}

namespace {

// A folder the picker gave, as ANSI text that opens it: exact where the code
// page holds it, else its short form; "" when neither.
std::string AnsiFolder(const std::wstring& wide) {
  const auto exact = [](const std::wstring& w, std::string& out) {
    if (w.empty()) return false;
    BOOL used_default = FALSE;
    const int n =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()),
                            nullptr, 0, nullptr, &used_default);
    if (n <= 0 || used_default) return false;
    out.assign(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()),
                        out.data(), n, nullptr, &used_default);
    return !used_default;
  };
  std::string out;
  if (exact(wide, out)) return out;
  std::wstring short_form(32768, L'\0');
  const DWORD n =
      GetShortPathNameW(wide.c_str(), short_form.data(), static_cast<DWORD>(short_form.size()));
  if (n == 0 || n >= short_form.size()) return std::string();
  short_form.resize(n);
  return exact(short_form, out) ? out : std::string();
}

std::wstring WideOf(const std::string& s) {
  if (s.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

constexpr wchar_t kPickTitle[] = L"Choose the folder that holds \"The Lord of the Rings Online\"";

}  // namespace

// "Other folder...": the system's folder picker (the Explorer-style dialog,
// else the older folder tree), opened at the folder in use.
std::string Win32View::PickFolder() {
  std::string chosen;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  IFileOpenDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog)))) {
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(kPickTitle);
    const std::wstring start = WideOf(shown_.game_folder);
    IShellItem* at = nullptr;
    if (!start.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&at)))) {
      dialog->SetFolder(at);
      at->Release();
    }
    if (SUCCEEDED(dialog->Show(main_))) {
      IShellItem* item = nullptr;
      if (SUCCEEDED(dialog->GetResult(&item))) {
        PWSTR path = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
          chosen = AnsiFolder(path);
          CoTaskMemFree(path);
        }
        item->Release();
      }
    }
    dialog->Release();
  } else {
    BROWSEINFOW info{};
    info.hwndOwner = main_;
    info.lpszTitle = kPickTitle;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    if (PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info)) {
      std::wstring path(32768, L'\0');
      if (SHGetPathFromIDListEx(list, path.data(), static_cast<DWORD>(path.size()),
                                GPFIDL_DEFAULT)) {
        path.resize(path.find(L'\0'));
        chosen = AnsiFolder(path);
      }
      CoTaskMemFree(list);
    }
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return chosen;
}

// WM_NEXTDLGCTL acts only in dialog procedures: the focus is set directly,
// and kept for the window's next activation when it is not active now.
void Win32View::FocusStartStop() {
  if (GetActiveWindow() == main_)
    SetFocus(button_);
  else
    saved_focus_ = button_;
  SendMessageA(main_, DM_SETDEFID, kIdButton, 0);
}

void Win32View::ProcessMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {  // keep it for the main loop
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!IsDialogMessageA(main_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

void Win32View::PaintGauge(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  const int split = rc.left + (rc.right - rc.left) * gauge_progress_ / 100;
  const COLORREF blue = RGB(0, 0, 255), white = RGB(255, 255, 255);
  RECT filled{rc.left, rc.top, split, rc.bottom}, empty{split, rc.top, rc.right, rc.bottom};
  HBRUSH b = CreateSolidBrush(blue), w = CreateSolidBrush(white);
  FillRect(dc, &filled, b);
  FillRect(dc, &empty, w);
  DeleteObject(b);
  DeleteObject(w);
  // The percentage is drawn inverted: white over the bar, blue over the rest.
  const std::string text = layout::GaugeText(gauge_progress_);
  HGDIOBJ old = SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  for (int part = 0; part < 2; ++part) {
    const RECT& clip = part == 0 ? filled : empty;
    HRGN rgn = CreateRectRgnIndirect(&clip);
    SelectClipRgn(dc, rgn);
    SetTextColor(dc, part == 0 ? white : blue);
    RECT r = rc;
    DrawTextA(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectClipRgn(dc, nullptr);
    DeleteObject(rgn);
  }
  SelectObject(dc, old);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK Win32View::GaugeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT && g_view) {
    g_view->PaintGauge(hwnd);
    return 0;
  }
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK Win32View::LinkProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                     DWORD_PTR) {
  Win32View* v = g_view;
  if (v && msg == WM_MOUSEMOVE && !v->link_hot_) {
    // Mouse enter: the hand cursor and the blue colour until it leaves.
    v->link_hot_ = true;
    v->saved_cursor_ = GetCursor();
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)));  // IDC_HAND
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd, 0};
    TrackMouseEvent(&t);
    InvalidateRect(hwnd, nullptr, TRUE);
  } else if (v && msg == WM_MOUSELEAVE) {
    v->link_hot_ = false;
    SetCursor(v->saved_cursor_);
    InvalidateRect(hwnd, nullptr, TRUE);
  } else if (v && msg == WM_SETCURSOR && v->link_hot_) {
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)));
    return TRUE;
  }
  return DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK Win32View::MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_view && g_view->main_ == hwnd) return g_view->Handle(msg, wp, lp);
  return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT Win32View::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  // A run is stopped after the file in hand (or ends whole) before the
  // window goes.
  const auto may_close = [this] { return !form_ || form_->CloseRequested(); };
  LRESULT ended = 0;
  if (WindowEndMessage(main_, msg, wp, may_close, ended)) return ended;
  switch (msg) {
    case WM_COMMAND: {
      if (applying_ || !form_) break;
      const int id = LOWORD(wp);
      const int code = HIWORD(wp);
      if ((id == kIdButton && code == BN_CLICKED) || id == IDOK) {
        form_->StartStopClicked();
      } else if (id == kIdCombo && code == CBN_SELCHANGE) {
        form_->AccountChosen(static_cast<int>(SendMessageA(combo_, CB_GETCURSEL, 0, 0)));
      } else if (id == kIdCheck && code == BN_CLICKED) {
        form_->IgnoreToggled(SendMessageA(check_, BM_GETCHECK, 0, 0) == BST_CHECKED);
      } else if (id == kIdLink && code == STN_CLICKED) {
        form_->LinkClicked();
      } else if (id == kIdFolder && code == BN_CLICKED) {
        ChooseFolder();
      }
      return 0;
    }
    case kMsgAccounts:
      if (form_) form_->AccountsMayHaveChanged();
      return 0;
    case DM_GETDEFID:
      return MAKELRESULT(kIdButton, DC_HASDEFID);
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wp);
      const bool link = reinterpret_cast<HWND>(lp) == link_;
      SetTextColor(dc, link ? (link_hot_ ? RGB(0, 0, 255) : LinkTextColour())
                            : GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case 0x02E0: {  // WM_DPICHANGED
      Layout(HIWORD(wp));
      const RECT* r = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(main_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(main_, focus)) saved_focus_ = focus;
      } else {
        // Back to the control that had the focus, else to Start/Stop.
        HWND to = saved_focus_ && IsWindowEnabled(saved_focus_) ? saved_focus_ : button_;
        // An empty account list would show as a highlighted blank: with
        // nothing to choose there, the folder button takes the focus.
        if (!IsWindowEnabled(to))
          to = SendMessageA(combo_, CB_GETCOUNT, 0, 0) > 0 || !folder_ ? combo_ : folder_;
        SetFocus(to);
        // The game may have made an account meanwhile. Posted, so that an
        // error box it brings comes after the activation.
        PostMessageA(main_, kMsgAccounts, 0, 0);
      }
      return 0;
    case WM_INITMENUPOPUP:
      if (HIWORD(lp))  // the system menu: is the keeper set to start with Windows?
        CheckMenuItem(reinterpret_cast<HMENU>(wp), kSysKeeper,
                      static_cast<UINT>(MF_BYCOMMAND) |
                          static_cast<UINT>(os::SessionStartOn(KeeperSessionStart(documents_))
                                                ? MF_CHECKED
                                                : MF_UNCHECKED));
      break;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == kSysKeeper) {
        ToggleKeeper();
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(main_, msg, wp, lp);
}

// Turns the keeper on (started with Windows, and now) or off (no longer
// started, and ended now).
void Win32View::ToggleKeeper() {
  const os::SessionStart what = KeeperSessionStart(documents_);
  const bool on = !os::SessionStartOn(what);
  try {
    os::SetSessionStart(what, on);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return;
  }
  std::string error;
  if (!on)
    QuitKeeper();
  else if (!StartKeeper(documents_, error))
    ShowError("The keeper could not be started: " + error);
}

namespace {

int Run(HINSTANCE instance) {
  os::PrepareProcess();
  const std::vector<std::string> args = os::Arguments(__argc, __argv);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const GuiOptions options = ParseGuiOptions(static_cast<int>(argv.size()), argv.data(),
                                             std::getenv("TUNECAIRN_PASS_DELAY_MS"));
  if (options.help || options.version) {  // a window program has no console to print to
    MessageBoxA(nullptr, (options.help ? GuiHelpText() : GuiVersionText()).c_str(), kProgramName,
                MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  if (options.background) return RunKeeper(instance, options);
  Win32View view;
  g_view = &view;
  view.SetDocuments(options.documents);
  if (!view.Create(instance)) return 1;
  TFormTunecairnMain form(view, SetupContext::Current());
  view.Attach(&form);
  StartWindowLogic(form, view, options);

  HWND main = view.Main();
  RECT wr;
  GetWindowRect(main, &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  SetWindowPos(main, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(main, SW_SHOWNORMAL);
  UpdateWindow(main);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageA(main, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  g_view = nullptr;
  return 0;
}

}  // namespace
}  // namespace tunecairn

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return tunecairn::Run(instance); }
