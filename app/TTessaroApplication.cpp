#include "app/TTessaroApplication.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <exception>

#include "app/UnitMain.h"
#include "assets/Assets.h"
#include "platform/OpticalDrives.h"
#include "platform/SingleInstanceLock.h"
#include "platform/TMessageBoxes.h"
#include "settings/UnitConfig.h"
#include "sources/UnitSelectDVD.h"

TTessaroApplication::TTessaroApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TTessaroApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        TMessageBoxes::ShowError(QString::fromUtf8(error.what()));
    } catch (...) {
        TMessageBoxes::ShowError(QStringLiteral("予期しないエラーが発生しました"));
    }
    return false;
}

namespace {

void LoadQtTranslation(QApplication& app) {
    // Qt's own words (file dialog, folder chooser, standard buttons) in Japanese when the
    // translation is installed.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addPixmap(AssetPixmap(QStringLiteral("icon_%1.png").arg(size)));
    return icon;
}

}  // namespace

int TessaroMain(QApplication& app, const TStartupOptions& options) {
    TSingleInstanceLock lock(options.LockDir);
    if (lock.TryAcquire() == TSingleInstanceLock::HeldByOther) {
        TMessageBoxes::ShowInfo(QStringLiteral("既に起動しています"));
        return 0;
    }
    // Unavailable (no runtime folder, say): start without the guard.
    InitTessaroAssets();
    LoadQtTranslation(app);
    QApplication::setApplicationName(QStringLiteral("tessaro"));
    QApplication::setWindowIcon(ApplicationIcon());

    TFormMain formMain(options.DocumentsDir);
    std::unique_ptr<IOpticalDriveProbe> drives = CreateSystemOpticalDriveProbe();
    TFormSelectDVD formSelectDVD(drives.get(), &formMain);
    TFormConfig formConfig(&formMain);
    formMain.FormSelectDVD = &formSelectDVD;
    formMain.FormConfig = &formConfig;

    if (!options.RunEventLoop) return 0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        formMain.move(area.center() - QPoint(formMain.width() / 2, formMain.height() / 2));
    }
    formMain.show();
    return app.exec();
}
