// The real boxes (no hooks): caption, icon, buttons and default button, answered by clicking.
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "widgets/TMessageBoxes.h"

namespace {

// What the box showed while it was open. The checks run after the modal call has returned, so they
// work on this copy.
struct TSeen {
    QString Caption, Text, Default;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;
};

// Looks at the box once it is open, then clicks the button with the given text.
void AnswerNextBox(TSeen& seen, const QString& click) {
    // Opening the box blocks the test, so the answer must be queued beforehand: the timer fires in
    // the event loop that the box runs. The text is copied because this function has returned by
    // then, while seen is a reference and has to outlive the box.
    QTimer::singleShot(0, [&seen, click] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen.Caption = box->windowTitle();
        seen.Text = box->text();
        seen.Icon = box->icon();
        seen.Default = box->defaultButton() ? box->defaultButton()->text() : QString();
        // The loop goes on after the click, so the buttons behind the clicked one are recorded
        // too.
        for (QAbstractButton* button : box->buttons()) {
            seen.Buttons << button->text();
            if (button->text() == click) QTest::mouseClick(button, Qt::LeftButton);
        }
    });
}

}  // namespace

class TestMessageBoxes : public QObject {
    Q_OBJECT
  private slots:
    void InfoBox() {
        TSeen seen;
        AnswerNextBox(seen, "OK");
        TMessageBoxes::ShowInfo(QStringLiteral("変換が完了しました"));
        QCOMPARE(seen.Caption, QStringLiteral("情報"));
        QCOMPARE(seen.Text, QStringLiteral("変換が完了しました"));
        // NoIcon is also the initial value in TSeen; that the box was really seen is shown by the
        // caption and text above.
        QCOMPARE(seen.Icon, QMessageBox::NoIcon);
        QCOMPARE(seen.Buttons, QStringList{"OK"});
    }

    void ConfirmBoxAnswers_data() {
        QTest::addColumn<QString>("click");
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << QStringLiteral("はい") << true;
        QTest::newRow("no") << QStringLiteral("いいえ") << false;
    }
    void ConfirmBoxAnswers() {
        QFETCH(QString, click);
        QFETCH(bool, answer);
        TSeen seen;
        AnswerNextBox(seen, click);
        QCOMPARE(TMessageBoxes::Confirm(QStringLiteral("変換を中止してよろしいですか？")), answer);
        QCOMPARE(seen.Caption, QStringLiteral("確認"));
        QCOMPARE(seen.Icon, QMessageBox::NoIcon);
        QCOMPARE(seen.Default, QStringLiteral("はい"));
        // The order of the buttons is left open, since it differs between platforms. The default
        // button accounts for one of the two, the next check for the other.
        QCOMPARE(seen.Buttons.size(), 2);
        QVERIFY(seen.Buttons.contains(QStringLiteral("いいえ")));
    }

    void ErrorBoxIsCaptionedWithTheTitle() {
        TSeen seen;
        AnswerNextBox(seen, "OK");
        TMessageBoxes::ShowError(QStringLiteral("x doesn't exist."));
        QCOMPARE(seen.Caption, QStringLiteral("テッサロ"));
        QCOMPARE(seen.Icon, QMessageBox::Critical);
        QCOMPARE(seen.Buttons, QStringList{"OK"});
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
