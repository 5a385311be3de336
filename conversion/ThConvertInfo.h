#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// The state of one conversion job. One byte, as the job list stores it. csSkipped: left out
// because a file of its output's name was there and the existing-output setting leaves it.
enum TConvertStatus : std::uint8_t { csWait, csConverting, csConverted, csFailed, csSkipped };

// The text the list view shows for a status; empty for a value outside the enumeration.
QString StatusToText(TConvertStatus status);

// One conversion job: a source file, the output it was given when it started, and its state.
// Shared: a job being converted holds its entry, so removing it from the list never frees an
// entry that the run still writes to.
class ThConvertInfoObject : public std::enable_shared_from_this<ThConvertInfoObject> {
  public:
    QString FileName;      // full path of the source
    QString SaveFileName;  // full path of the output; empty until the job starts
    TConvertStatus Status = csWait;
    // The converter's last lines that are not progress, newest last: why the job failed.
    // Emptied whenever the job is queued again.
    QStringList ConverterLines;

    QString StatusToText() const { return ::StatusToText(Status); }
    // Why the job failed or was left out, from its kept lines; empty for any other job.
    QString Reason() const;
};

// The ordered conversion list together with the settings that govern every job.
// The list owns its jobs: removing a job or destroying the list releases them, once no
// conversion holds them any more.
class ThConvertInfoObjectList {
  public:
    std::uint8_t CarrierType = 0;     // 0 = docomo / SoftBank, 1 = au
    std::uint8_t ConvertQuality = 0;  // preset code; 0 is no preset
    QString SaveDir;                  // output folder, prefixed unchanged to every output name
    bool OpenDir = false;             // open the output folder when a run has finished
    bool Parallel = false;            // convert several files at once, one converter per core
    bool Keyboard = false;            // the picture buttons and dialogs work from the keyboard too
    bool Loudness = false;            // bring every output to one loudness
    // When the output folder already holds a file of the output's name.
    enum TExistingOutput : std::uint8_t { eoNewName = 0, eoSkip = 1, eoReplace = 2 };
    TExistingOutput Existing = eoNewName;

    int AddInfo(std::unique_ptr<ThConvertInfoObject> info);
    int Count() const { return static_cast<int>(Items.size()); }
    ThConvertInfoObject* GetInfo(int index) const {
        return Items[static_cast<size_t>(index)].get();
    }
    void DeleteInfo(int index);
    // Removes every job whose flag is set, keeping the order of the rest; one pass, so deleting
    // thousands of rows of a long list stays quick.
    void DeleteInfos(const std::vector<bool>& remove);
    void Clear() { Items.clear(); }

    // First job in list order with the wanted status, or nullptr.
    ThConvertInfoObject* GetWaitInfo() const;
    ThConvertInfoObject* GetConvertingInfo() const;

    // The converter's arguments for one job under the current ConvertQuality.
    QStringList GetConvertOption(const QString& source, const QString& output) const;

    // Appends a waiting job for a path: the operation behind the main window's AddConvertFile.
    // No test of existence, extension or duplicates.
    void AddConvertFile(const QString& path);

  private:
    std::vector<std::shared_ptr<ThConvertInfoObject>> Items;
};
