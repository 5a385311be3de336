// Qt's own words in Japanese once the application has loaded Qt's translation: the standard
// buttons of the message boxes, the file chooser and the folder chooser (Qt's own dialogs, as
// shown where the desktop offers none of its own). Needs Debian's qt6-translations-l10n.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/TTessaroApplication.h"

namespace {

QString AcceptButtonText(QFileDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    return buttons ? buttons->button(QDialogButtonBox::Open)->text() : QString();
}

}  // namespace

class TestQtTranslation : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QVERIFY(LoadQtTranslation(*qApp)); }

    void StandardButtonsAreJapanese() {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Yes | QDialogButtonBox::No);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("はい(&Y)"));
        QCOMPARE(box.button(QDialogButtonBox::No)->text(), QStringLiteral("いいえ(&N)"));
    }

    void FileChooserIsJapanese() {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        QCOMPARE(AcceptButtonText(dialog), QStringLiteral("開く(&O)"));
        auto* fileName = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        QVERIFY(fileName);
        QCOMPARE(fileName->text(), QStringLiteral("ファイル名(&N):"));
    }

    void FolderChooserIsJapanese() {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        QCOMPARE(AcceptButtonText(dialog), QStringLiteral("選択(&C)"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ディレクトリの検索"));
    }
};

QTEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
