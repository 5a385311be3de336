#pragma once

#include <QApplication>
#include <QString>

// The application object: an error that escapes an event handler is shown in an error box
// captioned with the application title, and the application goes on.
class TTessaroApplication : public QApplication {
  public:
    TTessaroApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

struct TStartupOptions {
    QString LockDir;       // empty: the user's runtime folder
    QString DocumentsDir;  // empty: the user's documents folder
    bool RunEventLoop = true;
};

// Qt's own words (file and folder choosers, standard buttons) in Japanese: Qt's Japanese
// translation (qtbase_ja.qm, or windeployqt's merged qt_ja.qm) from Qt's translations folder, or
// from translations/ beside the executable, where the Windows package has it. False when none is
// installed; the application then goes on in English.
bool LoadQtTranslation(QCoreApplication& app);

// The main routine after the application object exists: the single-instance guard, the title,
// the icon, the three windows created once in order, and the message loop. Returns the exit code.
int TessaroMain(QApplication& app, const TStartupOptions& options = {});
