/*
 * Builds the status label's Japanese texts from plain numbers, keeping no state; the position and
 * the time left share the two-digit padding.
 */
#include "conversion/ProgressText.h"

#include <QLatin1Char>
#include <algorithm>

namespace {

QString TwoDigits(int value) {
    // Padding never cuts: 5 gives "05", 100 stays "100".
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

}  // namespace

// A negative position (FFmpeg reports one briefly at the start) is shown as 00時間00分00秒:
// nothing of the file has been converted yet.
QString SecondsToText(int secs) {
    if (secs < 0) secs = 0;
    // 3725 seconds: 1 hour, then 125 / 60 = 2 minutes, then 5 seconds.
    return TwoDigits(secs / 3600) + QStringLiteral("時間") + TwoDigits(secs % 3600 / 60) +
           QStringLiteral("分") + TwoDigits(secs % 60) + QStringLiteral("秒");
}

QString ProgressText(int secs) {
    return SecondsToText(secs) + QStringLiteral("までのファイルを変換完了");
}

QString ProgressSuffix(int percent, std::optional<int> secondsLeft) {
    // Only %1 is a placeholder; the last percent sign is shown.
    QString text = QStringLiteral(" (%1%").arg(percent);
    if (secondsLeft) {
        const int left = std::max(*secondsLeft, 0);
        text += QStringLiteral("・残り ");
        // Hours appear from 3600 seconds up, so 50 gives 00分50秒.
        if (left >= 3600) text += TwoDigits(left / 3600) + QStringLiteral("時間");
        text += TwoDigits(left % 3600 / 60) + QStringLiteral("分") + TwoDigits(left % 60) +
                QStringLiteral("秒");
    }
    return text + QLatin1Char(')');
}

QString RunProgressText(int jobsInRun, int jobsConverted) {
    return QStringLiteral("%1件中 %2件を変換完了").arg(jobsInRun).arg(jobsConverted);
}
