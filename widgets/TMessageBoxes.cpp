/*
 * Shows modal messages, questions and file or folder choosers, each of which first looks for a
 * matching hook in one shared set and, if there is one, returns its answer without building a
 * dialog. Otherwise the call blocks in a Qt dialog until the user closes it. The choosers turn a
 * cancelled dialog into nullopt, while a hook's answer passes through unchanged.
 */
#include "widgets/TMessageBoxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace TMessageBoxes {
namespace {

// Built on the first call, so hooks can be set even while other static objects are still being
// initialised.
THooks& Hooks() {
    static THooks hooks;
    return hooks;
}

// Null when no window of the application is active; the box then opens without a parent.
QWidget* Owner() {
    return QApplication::activeWindow();
}

}  // namespace

void SetHooks(THooks hooks) {
    Hooks() = std::move(hooks);
}
void ClearHooks() {
    Hooks() = THooks{};
}

void ShowInfo(const QString& text) {
    if (Hooks().Message) return Hooks().Message(InfoCaption, text);
    QMessageBox box(QMessageBox::NoIcon, InfoCaption, text, QMessageBox::NoButton, Owner());
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // Plain text keeps Qt from reading markup in the message, so "<b>" appears as typed.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(ok);
    box.exec();
}

bool Confirm(const QString& text) {
    if (Hooks().Confirm) return Hooks().Confirm(text);
    QMessageBox box(QMessageBox::NoIcon, ConfirmCaption, text, QMessageBox::NoButton, Owner());
    QPushButton* yes = box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(yes);
    box.exec();
    // Compared by pointer because exec() gives no standard button code for custom buttons. Escape
    // or closing the box counts as いいえ, the only NoRole button, and so gives false.
    return box.clickedButton() == yes;
}

void ShowError(const QString& text) {
    if (Hooks().Message) return Hooks().Message(ApplicationTitle, text);
    QMessageBox box(QMessageBox::Critical, ApplicationTitle, text, QMessageBox::NoButton, Owner());
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(ok);
    box.exec();
}

std::optional<QString> ChooseOpenFile(QWidget* parent, const QString& initialDir,
                                      const QString& nameFilter) {
    if (Hooks().OpenFile) return Hooks().OpenFile(initialDir, nameFilter);
    QFileDialog dialog(parent);
    dialog.setDirectory(initialDir);
    dialog.setNameFilter(nameFilter);
    // The filter reads as its description alone, without the list of patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    // AnyFile: a typed name that does not exist is returned as it is.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Qt's own dialog: it matches the filter in any letter case on every platform.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.selectFile(QString());
    // Accepting with an empty selection also counts as cancelled, which keeps constFirst() off an
    // empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> ChooseFolder(QWidget* parent, const QString& title) {
    if (Hooks().Folder) return Hooks().Folder(title);
    const QString dir =
        QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
    if (dir.isEmpty()) return std::nullopt;
    return dir;
}

}  // namespace TMessageBoxes
