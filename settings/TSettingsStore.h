#pragma once

#include <QString>
#include <stdexcept>

class ThConvertInfoObjectList;

// An error meant for the user: its text (UTF-8 in what()) is shown in an error box captioned
// with the application title by whoever catches it at the top of the event loop.
class TUserError : public std::runtime_error {
  public:
    explicit TUserError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString Text() const { return QString::fromUtf8(what()); }
};

// Appends the platform's path delimiter unless the path already ends with one; "" gives "/".
QString IncludeTrailingDelimiter(const QString& path);

// The data folder and config.ini: where the settings live between runs.
class TSettingsStore {
  public:
    QString MyDocumentsDir;  // documents folder, trailing delimiter
    QString DataDir;         // MyDocumentsDir + "TESSARO" + delimiter

    // Uses the user's documents folder.
    void InitDirectories();
    // Sets both folders, with the platform's separators, from a documents folder and creates
    // the data folder when missing (one level; the outcome is not reported).
    void InitDirectories(const QString& documentsPath);

    QString ConfigPath() const;  // DataDir + "config.ini"

    // Reads config.ini into the list's settings fields; missing or bad values take defaults,
    // and so does a SAVEDIR holding a NUL.
    void LoadConfig(ThConvertInfoObjectList& list) const;
    // Writes the keys of section CONF, keeping every other line of the file; SAVEDIR keeps
    // its stored bytes while the folder is unchanged, and is left out for a data folder that
    // the file could not give back whole (a missing key reads as the data folder). The file is
    // written by TProfileFile::Write (whole and atomically where it can be); on failure throws
    // TUserError("<path> に書き込めません.") and the old file stays as it was. A save that
    // would make the file too large to read fails so too.
    void SaveConfig(const ThConvertInfoObjectList& list) const;
};
