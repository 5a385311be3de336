// The yardstick for the start-up benchmark: a minimal Qt program that shows one window of the
// main window's size. Arguments: START_NS IDLE_MS [text]. With "text" the window holds one line
// of Japanese text in the application's own font (FormFont), so that it brings up the font
// system and a CJK face as the application has to; without it the window is empty and draws
// no text at all.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "bench/FirstPaintProbe.h"
#include "widgets/FormStyle.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    const qint64 startNs = QByteArray(argv[1]).toLongLong();
    const int idleMs = QByteArray(argv[2]).toInt();
    int appArgc = 1;
    QApplication app(appArgc, argv);
    TFirstPaintProbe<QWidget> probe(startNs, idleMs);
    app.installEventFilter(&probe);
    QWidget window;
    window.resize(607, 224);
    if (argc == 4) {
        window.setFont(FormFont());
        (new QLabel(QStringLiteral("テッサロ"), &window))->move(10, 10);
    }
    window.show();
    return app.exec();
}
