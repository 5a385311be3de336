/*
 * Picks the title and body of the notice for a finished run from its outcome and counts.
 */
#include "system/DesktopNotification.h"

#include "assets/UserMessages.h"

TNoticeText RunEndNoticeText(const TRunOutcome& outcome) {
    const QString converted = QString::number(outcome.Converted);
    const QString failed = QString::number(outcome.Failed);
    // Tested before the failures, so a cancelled run with failures keeps the cancelled title and
    // its body gives both counts.
    if (outcome.Cancelled) {
        return {Msg::NoticeCancelled,
                outcome.Failed > 0 ? Msg::NoticeCancelledWithFailuresBody.arg(converted, failed)
                                   : Msg::NoticeCancelledBody.arg(converted)};
    }
    if (outcome.Failed > 0)
        return {Msg::NoticeWithFailures, Msg::NoticeWithFailuresBody.arg(converted, failed)};
    return {Msg::NoticeConverted, Msg::NoticeConvertedBody.arg(converted)};
}
