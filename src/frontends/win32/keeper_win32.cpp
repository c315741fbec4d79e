// The keeper: an icon in the notification area over a hidden window, and a
// worker thread that waits for changes in the Music folder and updates
// every account. The worker only posts to the window, so the window may
// wait for it to end.
#include "frontends/win32/keeper_win32.h"
#include "frontends/win32/window_end.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "run/watch.h"
#include "setup/setup.h"
#include "ui/gui_options.h"
#include "ui/keeper.h"
#include "ui/tunecairn_main.h"

namespace tunecairn {
namespace {

const char kKeeperClass[] = "TunecairnKeeper";
constexpr UINT kMsgTray = WM_APP + 1;
constexpr UINT kMsgWorker = WM_APP + 2;
constexpr UINT kTrayId = 1;
enum : UINT { kCmdUpdate = 1, kCmdOpen, kCmdAutostart, kCmdQuit };

std::wstring Wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Copies as much of `text` as fits into a fixed field, cut with "...".
template <size_t N>
void CopyField(wchar_t (&field)[N], const std::string& text) {
  std::wstring w = Wide(text);
  if (w.size() >= N) w = w.substr(0, N - 4) + L"...";
  std::copy(w.begin(), w.end(), field);
  field[w.size()] = L'\0';
}

std::wstring ThisProgram() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return self;
}

std::wstring Quoted(const std::wstring& a) {
  std::wstring q = L"\"";
  for (wchar_t c : a) {
    if (c == L'"') q += L'\\';
    q += c;
  }
  // A backslash before the closing quote would escape it.
  if (!a.empty() && a.back() == L'\\') q += L'\\';
  return q + L'"';
}

bool StartThisProgram(const std::wstring& arguments, std::string& error) {
  const std::wstring program = ThisProgram();
  std::wstring line = Quoted(program) + arguments;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    error = os::ErrorText(static_cast<int>(GetLastError()));
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

std::wstring DocumentsArgument(const std::string& documents) {
  return documents.empty() ? std::wstring() : L" --documents " + Quoted(Wide(documents));
}

// "14:05" in the user's time separator.
std::string Clock() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02u%c%02u", static_cast<unsigned>(t.wHour),
                os::TimeSeparator(), static_cast<unsigned>(t.wMinute));
  return buffer;
}

class Keeper {
 public:
  Keeper(const GuiOptions& options, const SetupContext& setup, const DocumentsChoice& choice)
      : options_(options), setup_(setup), choice_(choice) {}
  int Run(HINSTANCE instance);

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void AddIcon();
  void ShowMenu();
  void Command(UINT id);
  void End();
  void Work();
  void Post(const std::string& tooltip, const KeeperNotice* notice);
  void TakeFromWorker();

  const GuiOptions& options_;
  const SetupContext& setup_;
  DocumentsChoice choice_;  // the one kept, unless a remembered choice changes
  HINSTANCE instance_ = nullptr;
  HWND hwnd_ = nullptr;
  HICON icon_ = nullptr;
  UINT taskbar_created_ = 0;
  bool icon_added_ = false;
  std::string tooltip_;
  std::thread worker_;
  bool ended_ = false;

  std::mutex mutex_;  // guards what the worker hands over
  std::string posted_tooltip_;
  std::vector<KeeperNotice> posted_notices_;
};

Keeper* g_keeper = nullptr;

int Keeper::Run(HINSTANCE instance) {
  instance_ = instance;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.lpszClassName = kKeeperClass;
  if (!RegisterClassExA(&wc)) return 1;
  // A hidden top-level window rather than a message-only one: taskkill and
  // the end of the session reach top-level windows only.
  hwnd_ = CreateWindowExA(0, kKeeperClass, "Tunecairn keeper", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                          nullptr, instance, nullptr);
  if (!hwnd_) return 1;
  taskbar_created_ = RegisterWindowMessageA("TaskbarCreated");
  icon_ = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(1), IMAGE_ICON,
                                        GetSystemMetrics(SM_CXSMICON),
                                        GetSystemMetrics(SM_CYSMICON), 0));
  tooltip_ = BackgroundKeeper::UpdatingTooltip("starting...");
  AddIcon();
  worker_ = std::thread([this] { Work(); });
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  End();
  return 0;
}

void Keeper::AddIcon() {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = hwnd_;
  nid.uID = kTrayId;
  nid.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = kMsgTray;
  nid.hIcon = icon_;
  CopyField(nid.szTip, tooltip_);
  icon_added_ = Shell_NotifyIconW(icon_added_ ? NIM_MODIFY : NIM_ADD, &nid) != 0 || icon_added_;
}

void Keeper::TakeFromWorker() {
  std::vector<KeeperNotice> notices;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tooltip_ = posted_tooltip_;
    notices.swap(posted_notices_);
  }
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = hwnd_;
  nid.uID = kTrayId;
  nid.uFlags = NIF_TIP;
  CopyField(nid.szTip, tooltip_);
  Shell_NotifyIconW(NIM_MODIFY, &nid);
  for (const KeeperNotice& n : notices) {
    nid.uFlags = NIF_INFO;
    CopyField(nid.szInfoTitle, n.title);
    CopyField(nid.szInfo, n.text);
    nid.dwInfoFlags = NIIF_WARNING;
    Shell_NotifyIconW(NIM_MODIFY, &nid);
  }
}

void Keeper::ShowMenu() {
  HMENU menu = CreatePopupMenu();
  const bool autostart = os::SessionStartOn(KeeperSessionStart(options_.documents));
  AppendMenuA(menu, MF_STRING, kCmdUpdate, "&Update now");
  AppendMenuA(menu, MF_STRING, kCmdOpen, "&Open Tunecairn");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(
      menu, static_cast<UINT>(MF_STRING) | static_cast<UINT>(autostart ? MF_CHECKED : MF_UNCHECKED),
      kCmdAutostart, "&Start with Windows");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, kCmdQuit, "&Quit");
  SetMenuDefaultItem(menu, kCmdOpen, FALSE);
  POINT at;
  GetCursorPos(&at);
  // The menu closes when the player clicks elsewhere only if the window is
  // in the foreground, and the message after it lets the next one open.
  SetForegroundWindow(hwnd_);
  const UINT id = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr));
  PostMessageA(hwnd_, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (id) Command(id);
}

void Keeper::Command(UINT id) {
  switch (id) {
    case kCmdUpdate:
      os::WakeWatchers();
      break;
    case kCmdOpen:
      OpenWindowProgram(options_.documents);
      break;
    case kCmdAutostart: {
      const os::SessionStart what = KeeperSessionStart(options_.documents);
      try {
        os::SetSessionStart(what, !os::SessionStartOn(what));
      } catch (const std::exception& e) {
        MessageBoxA(hwnd_, ErrorBoxText(e.what()).c_str(), kProgramName, MB_OK | MB_ICONERROR);
      }
      break;
    }
    case kCmdQuit:
      PostMessageA(hwnd_, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

// Stops a run in progress (it leaves both files as they were) and the wait
// for changes, waits for the worker, and takes the icon away.
void Keeper::End() {
  if (ended_) return;
  ended_ = true;
  os::RequestTermination();
  if (worker_.joinable()) worker_.join();
  if (icon_added_) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = hwnd_;
    nid.uID = kTrayId;
    Shell_NotifyIconW(NIM_DELETE, &nid);
    icon_added_ = false;
  }
}

LRESULT CALLBACK Keeper::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_keeper && g_keeper->hwnd_ == hwnd) return g_keeper->Handle(msg, wp, lp);
  return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT Keeper::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == taskbar_created_ && taskbar_created_) {  // the shell started again
    icon_added_ = false;
    AddIcon();
    return 0;
  }
  // The keeper's end waits for a run to leave its files whole.
  const auto may_close = [this] {
    End();
    return true;
  };
  LRESULT ended = 0;
  if (WindowEndMessage(hwnd_, msg, wp, may_close, ended)) return ended;
  switch (msg) {
    case kMsgTray:
      switch (LOWORD(lp)) {
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
          ShowMenu();
          break;
        case WM_LBUTTONDBLCLK:
          OpenWindowProgram(options_.documents);
          break;
        default:
          break;
      }
      return 0;
    case kMsgWorker:
      TakeFromWorker();
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd_, msg, wp, lp);
}

void Keeper::Post(const std::string& tooltip, const KeeperNotice* notice) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_tooltip_ = tooltip;
    if (notice) posted_notices_.push_back(*notice);
  }
  PostMessageA(hwnd_, kMsgWorker, 0, 0);
}

void Keeper::Work() {
  BackgroundKeeper logic;
  RunHooks hooks;
  hooks.stop = [] { return os::InterruptPending(); };
  hooks.status = [this](const std::string& text) {
    Post(BackgroundKeeper::UpdatingTooltip(text), nullptr);
  };
  if (options_.pass_delay_ms > 0)
    hooks.progress = [delay = options_.pass_delay_ms](int32_t, int32_t) {
      Sleep(static_cast<DWORD>(delay));
    };
  // The watch of --all-accounts --watch; "Update now" wakes it as a change
  // would. The keeper's end stops a run (it raises the interrupt too); a
  // stray interrupt (Ctrl+C in a console it was started from) may stop one
  // run, but is cleared there and never ends the watch.
  WatchHooks wh;
  wh.end = [] {
    if (os::InterruptPending() && !os::TerminationRequested()) os::ClearInterrupt();
    return os::TerminationRequested();
  };
  wh.cycle_end = [&](const WatchCycle& cycle, const std::string& error) {
    KeeperNotice notice;
    const bool tell = logic.Finished(KeeperUpdateOf(cycle, error), Clock(), notice);
    setup_.RunEnded(choice_, error.empty() && RunSucceeded(cycle.result));
    Post(logic.Tooltip(), tell ? &notice : nullptr);
    return !os::TerminationRequested();
  };
  Watch(KeeperWatchInputs(setup_, choice_), hooks, wh);
}

}  // namespace

bool StartKeeper(const std::string& documents, std::string& error) {
  return StartThisProgram(L" --background" + DocumentsArgument(documents), error);
}

void QuitKeeper() {
  HWND w = nullptr;
  while ((w = FindWindowExA(nullptr, w, kKeeperClass, nullptr)) != nullptr)
    PostMessageA(w, WM_CLOSE, 0, 0);
}

void OpenWindowProgram(const std::string& documents) {
  if (HWND w = FindWindowA(kMainClass, nullptr)) {
    ShowWindow(w, SW_RESTORE);
    SetForegroundWindow(w);
    return;
  }
  std::string error;
  if (!StartThisProgram(DocumentsArgument(documents), error))
    MessageBoxA(nullptr, ErrorBoxText(error).c_str(), kProgramName, MB_OK | MB_ICONERROR);
}

int RunKeeper(HINSTANCE instance, const GuiOptions& options) {
  if (!options.error.empty()) {
    MessageBoxA(nullptr, ErrorBoxText(options.error).c_str(), kProgramName, MB_OK | MB_ICONERROR);
    return 2;
  }
  // One keeper per user: the name carries the user's, as "Local\" is per
  // session only.
  const std::wstring name = L"Local\\Tunecairn.Keeper." + Wide(os::UserName());
  HANDLE single = CreateMutexW(nullptr, TRUE, name.c_str());
  if (!single || GetLastError() == ERROR_ALREADY_EXISTS) {
    if (single) CloseHandle(single);
    return 0;
  }
  os::InstallInterruptHandler();
  // A folder that cannot be used is kept all the same: the notices say why.
  const SetupContext setup = SetupContext::Current();
  Keeper keeper(options, setup, setup.Choose(options.documents));
  g_keeper = &keeper;
  const int rc = keeper.Run(instance);
  g_keeper = nullptr;
  ReleaseMutex(single);
  CloseHandle(single);
  return rc;
}

}  // namespace tunecairn
