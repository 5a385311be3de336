#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "assets/UserMessages.h"

class QWidget;

// The application's modal boxes and choosers. Every box of the program goes through here, so a
// test can install hooks that record the texts and answer without a person.
namespace TMessageBoxes {

using Msg::ApplicationTitle;
using Msg::ConfirmCaption;
using Msg::InfoCaption;

// "情報" with an OK button, no icon.
void ShowInfo(const QString& text);
// "確認" with はい and いいえ, はい the default, no icon. True when the answer is Yes.
bool Confirm(const QString& text);
// Error icon, OK button, captioned with the application title.
void ShowError(const QString& text);
// The source-file dialog: one existing or typed file; nullopt when cancelled.
std::optional<QString> ChooseOpenFile(QWidget* parent, const QString& initialDir,
                                      const QString& nameFilter);
// The folder chooser; nullopt when cancelled.
std::optional<QString> ChooseFolder(QWidget* parent, const QString& title);

// Test seam. An empty member falls back to the real box.
struct THooks {
    std::function<void(const QString& caption, const QString& text)> Message;  // info and error
    std::function<bool(const QString& text)> Confirm;
    std::function<std::optional<QString>(const QString& initialDir, const QString& nameFilter)>
        OpenFile;
    std::function<std::optional<QString>(const QString& title)> Folder;
};
void SetHooks(THooks hooks);
void ClearHooks();

}  // namespace TMessageBoxes
