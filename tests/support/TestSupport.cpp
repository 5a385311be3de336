#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "platform/TMessageBoxes.h"
#include "platform/TPNGButton.h"

TScriptedDialogs::TScriptedDialogs() {
    TMessageBoxes::THooks hooks;
    hooks.Message = [this](const QString& caption, const QString& text) {
        const TShown shown{caption == TMessageBoxes::InfoCaption ? Info : Error, caption, text};
        Shown << shown;
        if (WhileOpen) WhileOpen(shown);
    };
    hooks.Confirm = [this](const QString& text) {
        const TShown shown{Confirm, TMessageBoxes::ConfirmCaption, text};
        Shown << shown;
        if (WhileOpen) WhileOpen(shown);
        return ConfirmAnswers.isEmpty() ? false : ConfirmAnswers.takeFirst();
    };
    hooks.OpenFile = [this](const QString& initialDir, const QString& filter) {
        Shown << TShown{OpenFile, initialDir, filter};
        return OpenFileAnswers.isEmpty() ? std::nullopt : OpenFileAnswers.takeFirst();
    };
    hooks.Folder = [this](const QString& title) {
        Shown << TShown{Folder, title, QString()};
        return FolderAnswers.isEmpty() ? std::nullopt : FolderAnswers.takeFirst();
    };
    TMessageBoxes::SetHooks(hooks);
}

TScriptedDialogs::~TScriptedDialogs() {
    TMessageBoxes::ClearHooks();
}

QStringList TScriptedDialogs::Texts() const {
    QStringList texts;
    for (const TShown& shown : Shown) texts << shown.Text;
    return texts;
}

int TScriptedDialogs::Count(TKind kind) const {
    int n = 0;
    for (const TShown& shown : Shown) n += shown.Kind == kind ? 1 : 0;
    return n;
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString FfmpegProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}
QString FfprobeProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}
QString FakeConverterProgram() {
    return QStringLiteral(TESSARO_FAKE_CONVERTER);
}

QByteArray RunToEnd(const QString& program, const QStringList& arguments, int* exitCode) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

bool MakeToneFile(const QString& path, double seconds, int sampleRate, int channels) {
    int code = -1;
    RunToEnd(FfmpegProgram(),
             {"-v", "error", "-y", "-f", "lavfi", "-i",
              QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2")
                  .arg(sampleRate)
                  .arg(seconds),
              "-ac", QString::number(channels), "file:" + path},
             &code);
    return code == 0;
}

TProbe ProbeMedia(const QString& path) {
    TProbe probe;
    int code = -1;
    const QByteArray json = RunToEnd(
        FfprobeProgram(),
        {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", "file:" + path},
        &code);
    if (code != 0) return probe;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    for (const QJsonValue& value : root.value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value("codec_type").toString() == "video") probe.HasVideo = true;
        if (stream.value("codec_type").toString() == "audio" && probe.Codec.isEmpty()) {
            probe.Codec = stream.value("codec_name").toString();
            probe.Channels = stream.value("channels").toInt();
            probe.SampleRate = stream.value("sample_rate").toString().toInt();
        }
    }
    probe.MajorBrand =
        root.value("format").toObject().value("tags").toObject().value("major_brand").toString();
    probe.Ok = !probe.Codec.isEmpty();
    return probe;
}

void ClickButton(const QWidget& window, const char* name) {
    QTest::mouseClick(Control<TPNGButton>(window, name), Qt::LeftButton);
}
