#include "conversion/OutputClaim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "assets/UserMessages.h"
#include "conversion/ConvertCommand.h"
#include "conversion/PathParts.h"

namespace {

// A file may come or go between a look and a try: a name is looked at this often before the
// next one is taken.
constexpr int LooksPerName = 3;
// Temporary names tried before the one that could not be made is handed to the converter.
constexpr int TemporaryNamesTried = 100;

#ifdef Q_OS_WIN
constexpr bool SystemFoldsCase = true;
#else
constexpr bool SystemFoldsCase = false;
#endif

TOutputClaim Unclaimed(const QString& name) {
    // Nothing could be made (a missing or read-only folder, a folder of the name): the converter
    // is given the name and its exit code decides, as it always has.
    return {name, name, false, false};
}

// Beside NAME in its folder, hidden where the system hides names with a leading period, and
// never the name of another file: made here only if nothing is there.
TOutputClaim Replacement(const QString& name) {
    const QString folder = name.left(FileNameStart(name));
    const QString stem = QLatin1Char('.') + StemPart(name);
    QString temporary;
    for (int i = 0; i < TemporaryNamesTried; ++i) {
        const QString tag = QString::number(QRandomGenerator::global()->generate(), 16);
        temporary =
            folder + FitFileName(stem, QStringLiteral(".tessaro-") + tag + ExtensionPart(name));
        switch (CreateNewFile(temporary)) {
            case TCreateResult::Created:
                return {temporary, name, false, true};
            case TCreateResult::Exists:
                continue;
            case TCreateResult::Failed:
                return {temporary, name, false, false};
        }
    }
    return {temporary, name, false, false};
}

// Removes PATH when it is a file the job made and the converter left empty.
void RemoveIfEmpty(const QString& path) {
    const QFileInfo info(path);
    if (info.isFile() && !info.isSymLink() && info.size() == 0) QFile::remove(path);
}

TOutputClaim ChooseOutput(const QString& path, TExistingOutput existing,
                          const std::function<bool(const QString&)>& takenByRun) {
    for (qint64 n = 0;; ++n) {
        const QString name = NumberedFileName(path, n);
        if (takenByRun && takenByRun(name)) continue;
        for (int look = 0; look < LooksPerName; ++look) {
            if (existing != ThConvertInfoObjectList::eoNewName && IsNameTaken(name)) {
                if (existing == ThConvertInfoObjectList::eoSkip) return {name, name, true, false};
                return Replacement(name);
            }
            const TCreateResult created = CreateNewFile(name);
            if (created == TCreateResult::Created) return {name, name, false, true};
            if (created == TCreateResult::Failed) return Unclaimed(name);
            // Something is there: a folder never makes a name taken; a file does, and with the
            // default setting that means the next name. Otherwise it came between the look and
            // the try: look again.
            if (QFileInfo(name).isDir()) return Unclaimed(name);
            if (existing == ThConvertInfoObjectList::eoNewName) break;
        }
    }
}

}  // namespace

TOutputClaim ClaimOutput(const QString& path, TExistingOutput existing,
                         const std::function<bool(const QString&)>& takenByRun) {
    TOutputClaim claim = ChooseOutput(path, existing, takenByRun);
    claim.KeepFailed = existing == ThConvertInfoObjectList::eoNewName;
    return claim;
}

bool SettleOutput(const TOutputClaim& claim, bool converted, QString* why) {
    if (claim.Skipped) return false;
    if (!converted) {
        if (claim.Replaces()) {
            if (claim.Created) QFile::remove(claim.WritePath);
        } else if (claim.Created && claim.KeepFailed) {
            RemoveIfEmpty(claim.WritePath);
        } else if (claim.Created && QFileInfo(claim.WritePath).isFile()) {
            QFile::remove(claim.WritePath);
        }
        return false;
    }
    if (!claim.Replaces()) return true;
    QString reason;
    if (MoveIntoPlace(claim.WritePath, claim.FinalPath, &reason)) return true;
    QFile::remove(claim.WritePath);
    if (why) *why = Msg::CannotReplace.arg(QDir::toNativeSeparators(claim.FinalPath), reason);
    return false;
}

void TOutputNames::Start(TExistingOutput existing) {
    Mode = existing;
    Held.clear();
    Skipped = 0;
}

TOutputClaim TOutputNames::Claim(const QString& path) {
    const TOutputClaim claim =
        ClaimOutput(path, Mode, [this](const QString& name) { return Held.contains(Key(name)); });
    Held.insert(Key(claim.FinalPath));
    if (claim.Skipped) ++Skipped;
    return claim;
}

void TOutputNames::Release(const TOutputClaim& claim) {
    if (Mode == ThConvertInfoObjectList::eoNewName) Held.remove(Key(claim.FinalPath));
}

QString TOutputNames::Key(const QString& path) const {
    // With a new name for a taken one the described rule holds: names of another case are
    // other names where the system says so, and the file system itself keeps a memory card's
    // one file from two jobs.
    if (Mode == ThConvertInfoObjectList::eoNewName && !SystemFoldsCase) return path;
    return path.toCaseFolded();
}
