#include "app/TTessaroApplication.h"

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
#include "platform/OpticalDrives.h"
#include "platform/SingleInstanceLock.h"
#include "platform/TMessageBoxes.h"
#include "platform/UserMessages.h"
#include "settings/UnitConfig.h"
#include "sources/UnitSelectDVD.h"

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
    for (int size : sizes) icon.addPixmap(AssetPixmap(QStringLiteral("icon_%1.png").arg(size)));
    return icon;
}

}  // namespace

bool LoadQtTranslation(QCoreApplication& app) {
    // Debian (qt6-translations-l10n) and Qt's installer keep qtbase_ja.qm in Qt's folder;
    // windeployqt merges the catalogues it deploys into one qt_ja.qm.
    const std::pair<QString, QString> places[] = {
        {QLibraryInfo::path(QLibraryInfo::TranslationsPath), QStringLiteral("qtbase")},
        {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
         QStringLiteral("qt")},
    };
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    for (const auto& [folder, name] : places) {
        auto translator = std::make_unique<QTranslator>(&app);
        if (translator->load(japanese, name, QStringLiteral("_"), folder)) {
            app.installTranslator(translator.release());
            return true;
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
    // The small title-bar sizes now; the large one (the costliest picture to decode) once the
    // window is on screen, so it does not delay the first paint.
    QApplication::setWindowIcon(ApplicationIcon({16, 32, 48}));
    QTimer::singleShot(0, &app, [] {
        QApplication::setWindowIcon(ApplicationIcon({16, 32, 48, 256}));
    });

    TFormMain formMain(options.DocumentsDir);
    std::unique_ptr<IOpticalDriveProbe> drives = CreateSystemOpticalDriveProbe();
    TFormSelectDVD formSelectDVD(drives.get(), &formMain);
    TFormConfig formConfig(&formMain);
    formMain.SetDialogs(&formSelectDVD, &formConfig);

    if (!options.RunEventLoop) return 0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        formMain.move(area.center() - QPoint(formMain.width() / 2, formMain.height() / 2));
    }
    formMain.show();
    return app.exec();
}
