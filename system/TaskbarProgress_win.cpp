#include <utility>

#include "system/TaskbarProgress.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the shell's header needs its types.
#include <shobjidl.h>

namespace {

// The bar's value in thousandths of the run.
constexpr ULONGLONG ValueTotal = 1000;

TTaskbarProgress::TRecorder& Recorder() {
    static TTaskbarProgress::TRecorder recorder;
    return recorder;
}

HRESULT Record(const QString& call, HRESULT result) {
    if (Recorder()) Recorder()(call, result);
    return result;
}

QString StateName(TBPFLAG state) {
    switch (state) {
        case TBPF_NORMAL:
            return QStringLiteral("normal");
        case TBPF_ERROR:
            return QStringLiteral("error");
        default:
            return QStringLiteral("none");
    }
}

}  // namespace

struct TTaskbarProgress::TSystem {
    bool Tried = false;
    bool ComStarted = false;  // this object's CoInitializeEx, to be balanced
    ITaskbarList3* Taskbar = nullptr;
    TBPFLAG State = TBPF_NOPROGRESS;

    ~TSystem() {
        if (Taskbar) Taskbar->Release();
        if (ComStarted) CoUninitialize();
    }

    // The shell's object, made on the first report. When it cannot be had (an old or a bare
    // shell) the run goes on without it.
    bool Ready() {
        if (std::exchange(Tried, true)) return Taskbar != nullptr;
        // Qt's windows platform has started COM on this thread already (S_FALSE), the offscreen
        // one has not; both answers are balanced. Another mode than ours still works.
        const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ComStarted = SUCCEEDED(started);
        void* taskbar = nullptr;
        if (FAILED(Record(QStringLiteral("create"),
                          CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_ITaskbarList3, &taskbar))))
            return false;
        Taskbar = static_cast<ITaskbarList3*>(taskbar);
        if (FAILED(Record(QStringLiteral("init"), Taskbar->HrInit()))) {
            Taskbar->Release();
            Taskbar = nullptr;
        }
        return Taskbar != nullptr;
    }

    void SetState(HWND window, TBPFLAG state) {
        // Told only when it changes: the bar need not be set again at every report.
        if (state == State) return;
        if (SUCCEEDED(
                Record("state " + StateName(state), Taskbar->SetProgressState(window, state))))
            State = state;
    }
};

TTaskbarProgress::TTaskbarProgress(std::function<quintptr()> windowHandle)
    : WindowHandle(std::move(windowHandle)), System(std::make_unique<TSystem>()) {}

TTaskbarProgress::~TTaskbarProgress() = default;

void TTaskbarProgress::SetRecorder(TRecorder recorder) {
    Recorder() = std::move(recorder);
}

void TTaskbarProgress::Show(double done, int, bool failed) {
    // A window not yet made has no task bar button.
    const HWND window = WindowHandle ? reinterpret_cast<HWND>(WindowHandle()) : nullptr;
    if (!window || !System->Ready()) return;
    Shown = true;
    System->SetState(window, failed ? TBPF_ERROR : TBPF_NORMAL);
    const auto value = static_cast<ULONGLONG>(qBound(0.0, done, 1.0) * ValueTotal + 0.5);
    Record(QStringLiteral("value %1/%2").arg(value).arg(ValueTotal),
           System->Taskbar->SetProgressValue(window, value, ValueTotal));
}

void TTaskbarProgress::Hide() {
    if (!std::exchange(Shown, false)) return;
    const HWND window = WindowHandle ? reinterpret_cast<HWND>(WindowHandle()) : nullptr;
    if (window) System->SetState(window, TBPF_NOPROGRESS);
}
