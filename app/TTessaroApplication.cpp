#include "app/TTessaroApplication.h"

#include <QEvent>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <exception>
#include <initializer_list>
#include <memory>
#include <utility>

#include "app/UnitMain.h"
#include "assets/Assets.h"
#include "assets/UserMessages.h"
#include "sources/ChapterDiscovery.h"
#include "system/OpticalDrives.h"
#include "system/SingleInstanceLock.h"
#include "widgets/PngReader.h"
#include "widgets/TMessageBoxes.h"

TTessaroApplication::TTessaroApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TTessaroApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        TMessageBoxes::ShowError(QString::fromUtf8(error.what()));
    } catch (...) {
        TMessageBoxes::ShowError(Msg::UnexpectedError);
    }
    return false;
}

namespace {

QIcon ApplicationIcon(std::initializer_list<int> sizes) {
    QIcon icon;
    for (int size : sizes)
        icon.addPixmap(ReadPicture(AssetPath(QStringLiteral("icon_%1.png").arg(size))));
    return icon;
}

// Adds the large icon size (the costliest picture to decode) once the watched window has been
// painted for the first time. A zero timer started before show() is not enough: it fires before
// the window system's expose event that brings the first paint.
class TLargeIconAfterFirstPaint : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [] {
                QIcon icon = QApplication::windowIcon();
                icon.addPixmap(ReadPicture(AssetPath(QStringLiteral("icon_256.png"))));
                QApplication::setWindowIcon(icon);
            });
        }
        return false;
    }
};

}  // namespace

bool LoadQtTranslation(QCoreApplication& app) {
    // Debian (qt6-translations-l10n) and Qt's installer keep qtbase_ja.qm in Qt's folder; the
    // Windows package puts it in translations\ beside the executable, where windeployqt would
    // put its merged qt_ja.qm.
    const QString folders[] = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
    };
    const QString names[] = {QStringLiteral("qtbase"), QStringLiteral("qt")};
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    for (const QString& folder : folders) {
        for (const QString& name : names) {
            auto translator = std::make_unique<QTranslator>(&app);
            if (translator->load(japanese, name, QStringLiteral("_"), folder)) {
                app.installTranslator(translator.release());
                return true;
            }
        }
    }
    return false;
}

int TessaroMain(QApplication& app, const TStartupOptions& options) {
    TSingleInstanceLock lock(options.LockDir);
    if (lock.TryAcquire() == TSingleInstanceLock::HeldByOther) {
        TMessageBoxes::ShowInfo(Msg::AlreadyRunning);
        return 0;
    }
    // Unavailable (no runtime folder, say): start without the guard.
    InitTessaroAssets();
    LoadQtTranslation(app);
    // Dates and sizes in the file chooser read the Japanese way too.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QApplication::setApplicationName(QStringLiteral("tessaro"));
    // Lets the desktop match the windows to tessaro.desktop and its icon (Wayland needs it).
    QGuiApplication::setDesktopFileName(QStringLiteral("tessaro"));
    // The small title-bar sizes now; the large one once the window is on screen.
    QApplication::setWindowIcon(ApplicationIcon({16, 32, 48}));

    // Made first, so that they outlive the main window and the chapter dialog it builds.
    std::unique_ptr<IOpticalDriveProbe> drives = CreateSystemOpticalDriveProbe();
    TChapterDiscovery chapters(drives.get());
    TFormMain formMain(options.DocumentsDir);
    formMain.installEventFilter(new TLargeIconAfterFirstPaint(&formMain));
    // The chapter dialog's lists are filled now, as its creation at start-up always did: the
    // optical drives are listed and the first one's disc is read before the main window shows.
    // The two dialogs' windows are built when the user first opens them.
    chapters.Refresh(false);
    formMain.SetChapterDiscovery(&chapters);

    if (!options.RunEventLoop) return 0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        formMain.move(area.center() - QPoint(formMain.width() / 2, formMain.height() / 2));
    }
    formMain.show();
    return app.exec();
}
