#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

// How a run ended: its jobs converted and failed, and whether it was cancelled.
struct TRunOutcome {
    int Converted = 0;
    int Failed = 0;
    bool Cancelled = false;
};

// A notification's words: the summary (its headline) and the body.
struct TNoticeText {
    QString Summary;
    QString Body;
    friend bool operator==(const TNoticeText&, const TNoticeText&) = default;
};

// What the notification at a run's end says.
TNoticeText RunEndNoticeText(const TRunOutcome& outcome);

// A notification on the desktop, as the application's own: on Linux the freedesktop
// notification service (org.freedesktop.Notifications) over the session bus, on Windows the
// shell's notification area (a balloon, a toast from Windows 10 on). Best effort and never waited
// for: where the desktop has no such service, or it does not answer, nothing is shown and
// nothing fails. Nothing is asked of the system before the first Show.
class TDesktopNotification {
  public:
    TDesktopNotification();
    ~TDesktopNotification();
    TDesktopNotification(const TDesktopNotification&) = delete;
    TDesktopNotification& operator=(const TDesktopNotification&) = delete;

    // Shows the text; on Linux a later one replaces the one still shown.
    void Show(const TNoticeText& text);

#ifdef Q_OS_WIN
    // Used for testing only: each call made on the notification area, as "add <summary>\t<body>"
    // or "delete", with whether the shell took it. Called on a thread of its own.
    using TRecorder = std::function<void(const QString& call, bool taken)>;
    static void SetRecorder(TRecorder recorder);
#endif

  private:
    struct TSystem;  // what each system keeps
    std::unique_ptr<TSystem> System;
};
