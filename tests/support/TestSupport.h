#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

// Records every box the application shows and answers it from a script, so no test waits for
// a person. Installed for the lifetime of the object.
// A window's control found by its object name, as a user finds it by sight; a missing one ends
// the test run.
template <typename T>
T* Control(const QWidget& window, const char* name) {
    T* control = window.findChild<T*>(QLatin1String(name));
    if (!control) qFatal("no control %s", name);
    return control;
}
// A left click on the window's picture button of that name.
void ClickButton(const QWidget& window, const char* name);

class TScriptedDialogs {
  public:
    enum TKind { Info, Confirm, Error, OpenFile, Folder };
    struct TShown {
        TKind Kind;
        QString Caption;
        QString Text;
    };

    TScriptedDialogs();
    ~TScriptedDialogs();

    QList<TShown> Shown;
    QList<bool> ConfirmAnswers;                     // taken in order; No when exhausted
    QList<std::optional<QString>> OpenFileAnswers;  // taken in order; cancel when exhausted
    QList<std::optional<QString>> FolderAnswers;    // taken in order; cancel when exhausted
    // Runs while a box is "open", before it is answered: the place to let a run go on
    // underneath a modal box.
    std::function<void(const TShown&)> WhileOpen;

    QStringList Texts() const;
    int Count(TKind kind) const;
};

// A path as the application shows and stores it: with the platform's separators.
QString Native(const QString& path);

// The converters the tests run.
QString FfmpegProgram();   // Debian's ffmpeg
QString FfprobeProgram();  // Debian's ffprobe
QString FakeConverterProgram();

// Runs a program to its end and returns its standard output; fails the test on a bad exit.
QByteArray RunToEnd(const QString& program, const QStringList& arguments, int* exitCode = nullptr);

// Makes a short test tone with FFmpeg's own generator (lavfi). Returns false on failure.
bool MakeToneFile(const QString& path, double seconds = 1.0, int sampleRate = 44100,
                  int channels = 2);

// ffprobe's view of a media file's first audio stream and container.
struct TProbe {
    bool Ok = false;
    QString Codec;
    int Channels = 0;
    int SampleRate = 0;
    QString MajorBrand;
    bool HasVideo = false;
};
TProbe ProbeMedia(const QString& path);
