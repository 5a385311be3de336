#pragma once

#include <QSet>
#include <QString>
#include <functional>

#include "conversion/ThConvertInfo.h"

using TExistingOutput = ThConvertInfoObjectList::TExistingOutput;

// A job's output as the run holds it from the job's start to its end: the file the converter
// writes, the name the output has once converted, and whether the job is left out.
struct TOutputClaim {
    // What the converter writes: the output itself, or, where it replaces a file, a temporary
    // file beside it in the same folder.
    QString WritePath;
    // The output's name: the job's SaveFileName.
    QString FinalPath;
    // A file of the name is there and is left as it is: nothing is converted.
    bool Skipped = false;
    // WritePath was made for this job (empty), so it is the job's to remove when nothing comes
    // of it. False where it could not be made (a missing folder, say): the converter then
    // fails on its own, as it always has.
    bool Created = false;
    // What a failed converter wrote under the output's own name stays, as it always has, with
    // the default setting. When taken names are skipped or replaced it goes: left there, it
    // would be skipped or taken for a good output by the next run.
    bool KeepFailed = true;

    bool Replaces() const { return WritePath != FinalPath; }
};

// Chooses the output name for PATH and makes its file in one step that cannot collide: the
// file is created only if no file of that name is there (the file system decides, so a name
// that differs only in case is the same name on a memory card), and the next name, BASE(1)EXT,
// BASE(2)EXT, ..., is tried when one is. What happens at a name that is taken depends on the
// setting: a new name; the job is skipped; or the output is written under a temporary name
// beside it, to replace it once converted. A folder never makes a name taken. A name that
// takenByRun gives true for is passed over in every mode: another job of the run has it.
TOutputClaim ClaimOutput(const QString& path, TExistingOutput existing,
                         const std::function<bool(const QString&)>& takenByRun = {});

// After the converter has ended. Converted: a replacing output takes the old one's place.
// Not converted: a temporary file goes, and so does a created output the converter left empty
// (or, unless KeepFailed, whatever it wrote there). Returns
// whether the output is in its place; when the converter succeeded but the output could not
// take the old one's place, *why tells why (the old file is still there).
bool SettleOutput(const TOutputClaim& claim, bool converted, QString* why);

// The output names of one run, claimed as its jobs start: no two jobs of a run share one,
// whatever the file system. With a new name for a taken one (the default) a name is held while
// its job is in hand, as before; when taken names are skipped or replaced, every name the run
// claimed stays held to its end, so a later job of the same name gets a new name rather than
// replacing or skipping for the earlier one's output, and those names are told apart without
// regard to case (one file on a memory card).
class TOutputNames {
  public:
    void Start(TExistingOutput existing);
    TOutputClaim Claim(const QString& path);
    // The job has ended.
    void Release(const TOutputClaim& claim);
    TExistingOutput Existing() const { return Mode; }
    // Jobs of the run left out because their output name was taken.
    int SkippedCount() const { return Skipped; }

  private:
    QString Key(const QString& path) const;

    TExistingOutput Mode = ThConvertInfoObjectList::eoNewName;
    QSet<QString> Held;
    int Skipped = 0;
};

// The file-system steps, one file per system (OutputClaim_unix.cpp, OutputClaim_win.cpp).
enum class TCreateResult { Created, Exists, Failed };
// Creates an empty file only if nothing is at the path (O_EXCL; CREATE_NEW on Windows).
TCreateResult CreateNewFile(const QString& path);
// Puts FROM in TO's place in one step, replacing TO (rename(2); MoveFileExW on Windows). On a
// failure TO is untouched and *why holds the system's reason.
bool MoveIntoPlace(const QString& from, const QString& to, QString* why);
