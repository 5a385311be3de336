#include <QThread>
#include <utility>

#include "assets/UserMessages.h"
#include "system/DesktopNotification.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the shell's header needs its types.
#include <shellapi.h>

namespace {

// How long the icon stays in the notification area: the balloon's time, then it goes.
constexpr DWORD ShownMs = 10000;

TDesktopNotification::TRecorder& Recorder() {
    static TDesktopNotification::TRecorder recorder;
    return recorder;
}

bool Record(const QString& call, BOOL taken) {
    if (Recorder()) Recorder()(call, taken != FALSE);
    return taken != FALSE;
}

// TEXT, cut to fit a field of the shell's, always ended.
template <size_t N>
void CopyText(wchar_t (&field)[N], const QString& text) {
    const QString cut = text.left(qsizetype(N) - 1);
    const size_t size = size_t(cut.toWCharArray(field));
    field[size] = L'\0';
}

// On a thread of its own: the shell answers the notification area's calls itself, and a busy
// shell may keep its caller waiting for seconds. The icon belongs to a message-only window of
// this thread and goes with it.
void ShowInNotificationArea(const TNoticeText& text) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const HWND window = CreateWindowExW(0, L"STATIC", L"Tessaro", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, instance, nullptr);
    if (!window) return;
    HICON icon = LoadIconW(instance, L"MAINICON");  // tessaro.exe's own
    if (!icon) icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    data.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
    data.hIcon = icon;
    data.hBalloonIcon = icon;
    data.dwInfoFlags = NIIF_USER;
    CopyText(data.szTip, Msg::ApplicationTitle);
    CopyText(data.szInfoTitle, text.Summary);
    CopyText(data.szInfo, text.Body);
    if (Record(QStringLiteral("add ") + text.Summary + QLatin1Char('\t') + text.Body,
               Shell_NotifyIconW(NIM_ADD, &data))) {
        Sleep(ShownMs);
        Record(QStringLiteral("delete"), Shell_NotifyIconW(NIM_DELETE, &data));
    }
    DestroyWindow(window);
}

}  // namespace

struct TDesktopNotification::TSystem {};

TDesktopNotification::TDesktopNotification() : System(std::make_unique<TSystem>()) {}

TDesktopNotification::~TDesktopNotification() = default;

void TDesktopNotification::SetRecorder(TRecorder recorder) {
    Recorder() = std::move(recorder);
}

void TDesktopNotification::Show(const TNoticeText& text) {
    // Nobody waits for the thread: it ends by itself and then goes.
    QThread* thread = QThread::create(ShowInNotificationArea, text);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
