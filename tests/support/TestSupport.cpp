/*
 * Answers the application's boxes and choosers from lists a test fills in, and clicks its picture
 * buttons. Each hook notes the box in Shown, runs WhileOpen and only then takes an answer, so
 * WhileOpen can still supply it.
 */
#include "tests/support/TestSupport.h"

#include <QTest>

#include "widgets/TMessageBoxes.h"
#include "widgets/TPNGButton.h"

TScriptedDialogs::TScriptedDialogs() {
    TMessageBoxes::THooks hooks;
    hooks.Message = [this](const QString& caption, const QString& text) {
        // The hook is told no kind, so the caption decides: whatever is not InfoCaption counts as
        // Error.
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
        // A chooser has no message: Text holds the filter, so Texts() returns that among the
        // messages.
        const TShown shown{OpenFile, initialDir, filter};
        Shown << shown;
        if (WhileOpen) WhileOpen(shown);
        return OpenFileAnswers.isEmpty() ? std::nullopt : OpenFileAnswers.takeFirst();
    };
    hooks.Folder = [this](const QString& title) {
        const TShown shown{Folder, title, QString()};
        Shown << shown;
        if (WhileOpen) WhileOpen(shown);
        return FolderAnswers.isEmpty() ? std::nullopt : FolderAnswers.takeFirst();
    };
    TMessageBoxes::SetHooks(hooks);
}

TScriptedDialogs::~TScriptedDialogs() {
    // The hooks hold this object's address, so they must go before it does.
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

void ClickButton(const QWidget& window, const char* name) {
    QTest::mouseClick(Control<TPNGButton>(window, name), Qt::LeftButton);
}
