// The application's own start-up path (TessaroMain), reporting when its main window has been
// shown and painted. Arguments: START_NS IDLE_MS LOCK_DIR DOCUMENTS_DIR.
#include "app/TTessaroApplication.h"
#include "app/UnitMain.h"
#include "bench/FirstPaintProbe.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const qint64 startNs = QByteArray(argv[1]).toLongLong();
    const int idleMs = QByteArray(argv[2]).toInt();
    TStartupOptions options;
    options.LockDir = QString::fromLocal8Bit(argv[3]);
    options.DocumentsDir = QString::fromLocal8Bit(argv[4]);
    int appArgc = 1;
    TTessaroApplication app(appArgc, argv);
    TFirstPaintProbe<TFormMain> probe(startNs, idleMs);
    app.installEventFilter(&probe);
    return TessaroMain(app, options);
}
