#include "app/TRunAnnouncer.h"

#include <QAccessibleWidget>
#include <QFileInfo>
#include <QProgressBar>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "assets/UserMessages.h"

namespace {

// Shown for a moment to assistive technology, never painted.
class TRunNotice : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {}
};

QAccessibleInterface* AccessibleRunNotice(const QString&, QObject* object) {
    // The notification role: AT-SPI's notification, which Orca speaks when it is shown. Asked
    // by the class's own type: it has no meta-object of its own to be named by.
    if (auto* notice = dynamic_cast<TRunNotice*>(object))
        return new QAccessibleWidget(notice, QAccessible::Notification);
    return nullptr;
}

// Out of sight: one pixel under every other child of the window, its background first.
void HideUnderWindow(QWidget* witness) {
    witness->setGeometry(0, 0, 1, 1);
    witness->setAttribute(Qt::WA_TransparentForMouseEvents);
    witness->setFocusPolicy(Qt::NoFocus);
    witness->lower();
}

bool HasEnded(TConvertStatus status) {
    return status == csConverted || status == csFailed || status == csSkipped;
}

const QString& EndTold(TConvertStatus status) {
    switch (status) {
        case csConverted:
            return Msg::JobConverted;
        case csSkipped:
            return Msg::JobLeftAlone;
        default:
            return Msg::JobFailed;
    }
}

}  // namespace

TRunAnnouncer::TRunAnnouncer(const ThConvertInfoObjectList& list, TConvertRun& run, QWidget* window)
    : QObject(window), List(list) {
    static const bool accessible = (QAccessible::installFactory(AccessibleRunNotice), true);
    Q_UNUSED(accessible);

    for (QWidget*& notice : Notices) {
        notice = new TRunNotice(window);
        notice->setObjectName(QStringLiteral("RunNotice"));
        HideUnderWindow(notice);
        notice->hide();
    }

    ShareBar = new QProgressBar(window);
    ShareBar->setObjectName(QStringLiteral("RunShare"));
    ShareBar->setAccessibleName(Msg::RunShareName);
    ShareBar->setRange(0, 100);
    ShareBar->setValue(0);
    ShareBar->setTextVisible(false);
    HideUnderWindow(ShareBar);

    PendingTimer.setSingleShot(true);
    PendingTimer.setInterval(0);
    connect(&PendingTimer, &QTimer::timeout, this, &TRunAnnouncer::ShowNotice);
    ShareTimer.setSingleShot(true);
    connect(&ShareTimer, &QTimer::timeout, this, [this] { ShareBar->setValue(LatestShare); });

    connect(&run, &TConvertRun::StateChanged, this, &TRunAnnouncer::RunStateChanged);
    connect(&run, &TConvertRun::ListChanged, this, &TRunAnnouncer::RunListChanged);
    connect(&run, &TConvertRun::ProgressChanged, this, &TRunAnnouncer::RunProgressChanged);
    connect(&run, &TConvertRun::Finished, this, &TRunAnnouncer::RunFinished);
    // Before the completion box, which the screen reader reads next.
    connect(&run, &TConvertRun::Completed, this, &TRunAnnouncer::ShowNotice);
}

void TRunAnnouncer::RunStateChanged(TRunState state) {
    if (state == TRunState::Converting && !Running) {
        // The run's jobs are the list's jobs still to convert when it starts.
        Running = true;
        Seen.clear();
        JobsInRun = 0;
        JobsEnded = 0;
        for (int i = 0; i < List.Count(); ++i) {
            const ThConvertInfoObject* job = List.GetInfo(i);
            Seen.insert(job, job->Status);
            if (!HasEnded(job->Status)) ++JobsInRun;
        }
        ShareTimer.stop();
        LatestShare = 0;
        ShareBar->setValue(0);
        Tell(Msg::RunStarted.arg(JobsInRun));
    } else if (state == TRunState::Idle) {
        Running = false;
        Seen.clear();
    }
}

void TRunAnnouncer::RunListChanged() {
    if (!Running) return;
    for (int i = 0; i < List.Count(); ++i) {
        const ThConvertInfoObject* job = List.GetInfo(i);
        const TConvertStatus before = Seen.value(job, csWait);
        Seen.insert(job, job->Status);
        if (HasEnded(before) || !HasEnded(job->Status)) continue;
        ++JobsEnded;
        Tell(EndTold(job->Status)
                 .arg(QFileInfo(job->FileName).fileName())
                 .arg(JobsEnded)
                 .arg(JobsInRun));
    }
}

void TRunAnnouncer::RunProgressChanged(const TRunProgress& progress) {
    if (!Running) return;
    // Whole percents, down: 100 only once every job has ended.
    LatestShare = std::clamp(static_cast<int>(std::floor(progress.Done * 100)), 0, 100);
    // The end is told at once: the completion box comes next.
    const qint64 quiet =
        SinceNotice.isValid() && LatestShare < 100 ? QuietAfterNoticeMs - SinceNotice.elapsed() : 0;
    if (quiet > 0) {
        if (!ShareTimer.isActive()) ShareTimer.start(static_cast<int>(quiet));
    } else {
        ShareTimer.stop();
        ShareBar->setValue(LatestShare);
    }
    // A job's start or end is reported at once: what it told comes after the share, so that
    // the share does not cut it short.
    ShowNotice();
}

void TRunAnnouncer::RunFinished(bool cancelled) {
    // A completed run is told by its box.
    if (cancelled) Tell(Msg::RunCancelled);
}

void TRunAnnouncer::Tell(const QString& text) {
    Pending << text;
    PendingTimer.start();
}

void TRunAnnouncer::ShowNotice() {
    PendingTimer.stop();
    if (Pending.isEmpty()) return;
    // A notification is told when it becomes shown.
    QWidget* notice = Notices[static_cast<size_t>(NextNotice)];
    NextNotice = (NextNotice + 1) % NoticeCount;
    notice->hide();
    notice->setAccessibleName(Pending.join(QStringLiteral("。")));
    Pending.clear();
    notice->show();
    SinceNotice.start();
    if (ShareTimer.isActive()) ShareTimer.start(QuietAfterNoticeMs);
}
