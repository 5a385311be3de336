#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "tests/support/CoreSupport.h"

// What the window tests share besides: finding and clicking controls as a user does, and the
// application's boxes answered from a script.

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

// Records every box the application shows and answers it from a script, so no test waits for
// a person. Installed for the lifetime of the object.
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
    // Runs while a box or a chooser is "open", before it is answered: the place to let a run go
    // on underneath a modal box.
    std::function<void(const TShown&)> WhileOpen;

    QStringList Texts() const;
    int Count(TKind kind) const;
};
