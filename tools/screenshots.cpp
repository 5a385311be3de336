// Draws the README's screenshots: the main window idle with a list, during a run, and the
// completion message, and the settings dialog. Runs the real windows and the real FFmpeg on
// generated tones.
//   screenshots OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/TTessaroApplication.h"
#include "app/UnitMain.h"
#include "conversion/TConvertRun.h"
#include "settings/UnitConfig.h"
#include "widgets/TMessageBoxes.h"
#include "widgets/TPNGButton.h"

namespace {

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool MakeTone(const QString& path, int seconds) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "file:" + path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
    TTessaroApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + "/";
    QTemporaryDir docs, media;
    const QStringList names{"夏の歌.wav", "interview 01.wav", "ライブ録音.wav", "podcast.wav"};
    for (const QString& name : names)
        if (!MakeTone(media.filePath(name), name == names[1] ? 600 : 2)) return 1;

    TFormMain form(docs.path());
    form.GetConvertList().SaveDir = docs.path() + "/";
    form.GetConvertList().OpenDir = false;
    form.show();
    for (const QString& name : names) form.AddConvertFile(media.filePath(name));
    form.RefreshListView();
    Wait(300);
    form.grab().save(out + "main-idle.png");

    // Keyboard operation on, the focus moved by Tab to 音声変換.
    form.GetConvertList().Keyboard = true;
    form.ApplyKeyboardSetting();
    form.activateWindow();
    Wait(200);
    form.findChild<TPNGButton*>(QStringLiteral("PngBtnConvertMovie"))->setFocus(Qt::TabFocusReason);
    Wait(200);
    form.grab().save(out + "main-keyboard.png");
    form.GetConvertList().Keyboard = false;
    form.ApplyKeyboardSetting();

    // The settings dialog as the settings button shows it, with settings of its own.
    {
        ThConvertInfoObjectList settings;
        settings.CarrierType = 1;
        settings.ConvertQuality = 8;
        settings.SaveDir = QStringLiteral("/home/tanaka/ミュージック/携帯/");
        settings.OpenDir = true;
        settings.Parallel = true;
        settings.Loudness = true;
        settings.Existing = ThConvertInfoObjectList::eoSkip;
        TFormConfig config(&form);
        QTimer::singleShot(300, &config, [&] {
            config.grab().save(out + "config.png");
            config.done(QDialog::Rejected);
        });
        config.ShowConfig(&settings);
    }

    // The completion box is answered by the seam; everything else is the real run.
    TMessageBoxes::THooks hooks;
    hooks.Message = [](const QString&, const QString&) {};
    hooks.Confirm = [](const QString&) { return true; };
    TMessageBoxes::SetHooks(hooks);
    form.BtnConvertClick();
    // Once the long file's pace is known, the label shows its share and the time left.
    const QLabel* situation = form.findChild<QLabel*>(QStringLiteral("LblSituation"));
    for (int waited = 0; waited < 30000 && !situation->text().contains(QStringLiteral("残り"));
         waited += 100)
        Wait(100);
    Wait(700);
    form.grab().save(out + "main-running.png");
    form.PngBtnConvertCancelClick();
    while (form.Run().IsConverting()) Wait(50);

    // Several files at once: a bar in each converting row, the whole run in the label.
    {
        ThConvertInfoObjectList& list = form.GetConvertList();
        QStringList album;
        for (int track = 1; track <= 6; ++track) {
            const QString name = QStringLiteral("アルバム %1.wav").arg(track, 2, 10, QChar(u'0'));
            if (!MakeTone(media.filePath(name), 900)) return 1;
            album << media.filePath(name);
        }
        ThConvertInfoObjectList saved;
        for (int i = 0; i < list.Count(); ++i) saved.AddConvertFile(list.GetInfo(i)->FileName);
        list.Clear();
        for (const QString& path : album) list.AddConvertFile(path);
        list.Parallel = true;
        form.RefreshListView();
        form.BtnConvertClick();
        // Once the first files are done, their rows read 変換完了 above two rows with bars.
        const QRegularExpression midway(QStringLiteral("^6件中 [1-4]件.*残り"));
        const auto shown = [&] {
            const QList<TJobShare>& jobs = form.Run().Progress().Jobs;
            return midway.match(situation->text()).hasMatch() && jobs.size() == 2 &&
                   jobs[0].Percent >= 25 && jobs[1].Percent >= 25;
        };
        for (int waited = 0; waited < 120000 && !shown(); waited += 100) Wait(100);
        Wait(300);
        form.grab().save(out + "main-parallel.png");
        form.PngBtnConvertCancelClick();
        while (form.Run().IsConverting()) Wait(50);
        list.Parallel = false;
        list.Clear();
        for (int i = 0; i < saved.Count(); ++i) list.AddConvertFile(saved.GetInfo(i)->FileName);
        form.RefreshListView();
    }
    TMessageBoxes::ClearHooks();

    // The real completion message over the window, after a run of the remaining jobs.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            Wait(200);
            QPixmap shot = form.grab();
            QPainter painter(&shot);
            painter.drawPixmap((shot.width() - box->width()) / 2,
                               (shot.height() - box->height()) / 2, box->grab());
            painter.end();
            shot.save(out + "main-complete.png");
            box->close();
            poll.stop();
        }
    });
    poll.start();
    // Leave the two short waiting jobs, so the only message is the completion.
    form.GetConvertList().DeleteInfo(1);
    form.GetConvertList().DeleteInfo(0);
    form.RefreshListView();
    form.BtnConvertClick();
    Wait(8000);
    return 0;
}
