#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <array>

#include "conversion/TConvertRun.h"
#include "conversion/ThConvertInfo.h"

class QProgressBar;
class QWidget;

// Tells a screen reader how a run goes without being asked: its start, each job's end and a
// cancel's end as a notification, and the run's share as a progress bar. Orca 43 speaks neither
// the status line's changes nor the rows' while the focus is elsewhere; it does speak an object
// of the notification role being shown, and the value of a progress bar of the active
// application that is not in a status bar (at most every 10 s, and at 100 %).
//
// They are children of the window, 1 x 1 pixel under its background: nothing a sighted user sees
// changes, while assistive technology finds them shown. Fed by the run's signals and the list
// only.
class TRunAnnouncer : public QObject {
    Q_OBJECT
  public:
    TRunAnnouncer(const ThConvertInfoObjectList& list, TConvertRun& run, QWidget* window);

  private:
    void RunStateChanged(TRunState state);
    void RunListChanged();
    void RunProgressChanged(const TRunProgress& progress);
    void RunFinished(bool cancelled);
    void Tell(const QString& text);
    void ShowNotice();

    const ThConvertInfoObjectList& List;
    // Taken in turn, each keeping its words for a while: a screen reader reads the name when it
    // comes to the event, which may be after the next notification has been shown.
    static constexpr int NoticeCount = 8;
    std::array<QWidget*, NoticeCount> Notices{};
    int NextNotice = 0;
    QProgressBar* ShareBar;
    // The statuses last seen of the run's jobs; a job ends when its status becomes converted or
    // failed.
    QHash<const ThConvertInfoObject*, TConvertStatus> Seen;
    bool Running = false;
    int JobsInRun = 0;
    int JobsEnded = 0;
    // What one step of the run tells, shown as one notification once the step has reported its
    // share (or, failing that, from the event loop): shown one after the other, the later would
    // cut the earlier short, and so would the share the same step sets.
    QStringList Pending;
    QTimer PendingTimer;
    // A share that would come just after a notification waits a little: the screen reader would
    // cut the notification short to say it.
    static constexpr int QuietAfterNoticeMs = 3000;
    QElapsedTimer SinceNotice;
    int LatestShare = 0;
    QTimer ShareTimer;
};
