#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

// The whole run's progress on the task bar: on Windows the main window's task bar button
// (ITaskbarList3), on Linux the launcher entry of tessaro.desktop
// (com.canonical.Unity.LauncherEntry), which KDE Plasma's task manager and GNOME's docks show.
// Best effort: where the desktop offers neither, nothing is shown and nothing fails. Nothing is
// asked of the system before the first Show, so start-up costs nothing more.
class TTaskbarProgress {
  public:
    // windowHandle gives the main window's native handle, or 0 while it has none; it is asked
    // at every call, as the system may give the window a new one. Only Windows needs it.
    explicit TTaskbarProgress(std::function<quintptr()> windowHandle = {});
    ~TTaskbarProgress();
    TTaskbarProgress(const TTaskbarProgress&) = delete;
    TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;

    // done: the run's share done, 0 to 1; jobsLeft: its jobs not ended yet; failed: one of
    // them has failed (Windows turns the bar red; the launcher entry has no such state).
    void Show(double done, int jobsLeft, bool failed);
    // The run has ended: the task bar shows no progress. Nothing is sent when nothing is shown.
    void Hide();

#ifdef Q_OS_WIN
    // Used for testing only: every call made on the task bar with the system's answer (an
    // HRESULT), as "create", "init", "state normal", "state error", "state none" or
    // "value N/1000". An empty recorder records nothing.
    using TRecorder = std::function<void(const QString& call, long result)>;
    static void SetRecorder(TRecorder recorder);
#endif

  private:
    struct TSystem;  // what each system keeps
    std::function<quintptr()> WindowHandle;
    std::unique_ptr<TSystem> System;
    bool Shown = false;
};
