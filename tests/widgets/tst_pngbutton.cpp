/*
 * Checks a picture button by drawing it and reading the pixels back, and by sending it simulated
 * mouse and key events. Before each test init builds a window with the button in it, and cleanup
 * deletes it afterwards, so no button state passes from one test to the next. The normal, down and
 * over pictures are plain fills in different colours, so a pixel tells both which picture was
 * drawn and where. Drawn paints the button over a known background, and CheckPlaced compares the
 * result pixel by pixel. Clicks are counted by a spy on the button's signal.
 */
#include <QAccessible>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "widgets/TPNGButton.h"

namespace {

// The four colours must differ from each other, or a wrong picture could pass for the right one.
const QColor Background(40, 60, 200);
const QColor NormalColour(250, 10, 10);
const QColor DownColour(10, 250, 10);
const QColor OverColour(250, 250, 10);
const QSize ButtonSize(30, 20);
// Smaller than the button, so a margin of 5 pixels stays free on each side and shows a misplaced
// picture.
const QSize PictureSize(20, 10);
const QPoint Centred(5, 5);  // (30 - 20) / 2, (20 - 10) / 2
const QPoint Inside(15, 10);
// Beyond the button's right edge at 30, but still in the window: with the button at (10, 10) this
// is (55, 20) of 120 × 60.
const QPoint Outside(45, 10);

QPixmap Plain(const QColor& colour) {
    QPixmap pixmap(PictureSize);
    pixmap.fill(colour);
    return pixmap;
}

enum TScene {
    Idle,
    Hovered,
    Pressed,
    HeldOutside,
    AfterClick,
    PressedThenDisabled,
    LeftWhileDisabled
};

}  // namespace

// Lets the enum travel through a test's data table. It has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(TScene)

class TestPngButton : public QObject {
    Q_OBJECT

    QWidget* Host = nullptr;
    // A child of Host, which deletes it.
    TPNGButton* Button = nullptr;

    // What the button draws over a known background.
    QImage Drawn() const {
        QImage image(ButtonSize, QImage::Format_RGB32);
        image.fill(Background);
        // The empty flags matter: by default render also fills in the widget's own window
        // background, which would cover the known one.
        Button->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }

    // Exactly `area` is painted `colour`; the rest of the button shows the background.
    static void CheckPlaced(const QImage& image, const QColor& colour, const QRect& area) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Compared without tolerance, which works because the pictures given here are
                // opaque and drawn unscaled.
                const QColor want = area.contains(x, y) ? colour : Background;
                if (image.pixelColor(x, y) != want)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(image.pixelColor(x, y).name(), want.name())));
            }
    }

  private slots:
    void init() {
        Host = new QWidget;
        Host->resize(120, 60);
        Button = new TPNGButton(Host);
        Button->setGeometry(QRect(QPoint(10, 10), ButtonSize));
        Button->SetImageNormal(Plain(NormalColour));
        Button->SetImageDown(Plain(DownColour));
        Button->SetImageOver(Plain(OverColour));
        Host->show();
        // Mouse events are sent through the window, so it has to be on screen before the first
        // one.
        QVERIFY(QTest::qWaitForWindowExposed(Host));
        QTest::mouseMove(Host, QPoint(100, 50));  // start with the pointer away from the button
    }

    void cleanup() {
        // QTest remembers held buttons across tests and would send later moves straight to
        // the widget instead of through the window.
        if (QTestPrivate::qtestMouseButtons & Qt::LeftButton)
            QTest::mouseRelease(Host, Qt::LeftButton, {}, QPoint(100, 50));
        // Takes the button along, so both pointers are cleared.
        delete Host;
        Host = nullptr;
        Button = nullptr;
    }

    void ShowsPictureOfState_data() {
        QTest::addColumn<TScene>("scene");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("normal, centred") << Idle << NormalColour << Centred;
        QTest::newRow("hovered") << Hovered << OverColour << Centred;
        // The place moves from (5, 5) to (7, 7). The picture then covers 7 to 26 across and 7 to
        // 16 down, still inside the 30 × 20 button.
        QTest::newRow("pressed, shifted 2 right and down")
            << Pressed << DownColour << Centred + QPoint(2, 2);
        QTest::newRow("held with the pointer outside") << HeldOutside << NormalColour << Centred;
        QTest::newRow("released over it is hovered again") << AfterClick << OverColour << Centred;
        // The mouse button is still held when the button is enabled again, yet the picture is that
        // of hovering, not of a press.
        QTest::newRow("disabling cancels the press")
            << PressedThenDisabled << OverColour << Centred;
        QTest::newRow("pointer left while disabled")
            << LeftWhileDisabled << NormalColour << Centred;
    }

    void ShowsPictureOfState() {
        QFETCH(TScene, scene);
        QFETCH(QColor, colour);
        QFETCH(QPoint, place);
        // The steps build on each other: each scene but Idle begins with the pointer over the
        // button, and the later steps add the press, the move away or the disabling.
        if (scene != Idle) QTest::mouseMove(Button, Inside);
        if (scene == Pressed || scene == HeldOutside || scene == PressedThenDisabled)
            QTest::mousePress(Button, Qt::LeftButton, {}, Inside);
        if (scene == HeldOutside) QTest::mouseMove(Button, Outside);
        if (scene == AfterClick) QTest::mouseClick(Button, Qt::LeftButton, {}, Inside);
        if (scene == PressedThenDisabled || scene == LeftWhileDisabled) {
            Button->setEnabled(false);
            // The pointer leaves between the two setEnabled calls and does not move afterwards, so
            // the button has to show the right picture without a further mouse event.
            if (scene == LeftWhileDisabled) QTest::mouseMove(Button, Outside);
            Button->setEnabled(true);
        }
        CheckPlaced(Drawn(), colour, QRect(place, PictureSize));
    }

    void SetImagesLoadsFilesAndReusesNormalForHover() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString normal = dir.filePath("n.png"), down = dir.filePath("d.png");
        QVERIFY(Plain(NormalColour).save(normal));
        QVERIFY(Plain(DownColour).save(down));
        // init has already set an over picture in another colour. Finding the normal colour under
        // the pointer therefore shows that this call replaces that one as well.
        Button->SetImages(normal, down);
        QTest::mouseMove(Button, Inside);
        CheckPlaced(Drawn(), NormalColour, QRect(Centred, PictureSize));
        QTest::mousePress(Button, Qt::LeftButton, {}, Inside);
        CheckPlaced(Drawn(), DownColour, QRect(Centred + QPoint(2, 2), PictureSize));
    }

    void ClickIsPressAndReleaseOverButton() {
        QSignalSpy clicks(Button, &TPNGButton::clicked);
        QTest::mouseClick(Button, Qt::LeftButton, {}, Inside);
        QCOMPARE(clicks.count(), 1);
        QTest::mouseClick(Button, Qt::RightButton, {}, Inside);
        // The spy keeps counting through the test, so a count still at 1 means the right button
        // added nothing.
        QCOMPARE(clicks.count(), 1);
    }

    void ReleaseOutsideIsNoClick() {
        QSignalSpy clicks(Button, &TPNGButton::clicked);
        QTest::mousePress(Button, Qt::LeftButton, {}, Inside);
        // The move comes before the release, as with a real mouse, so the button learns that the
        // pointer has left while it is held.
        QTest::mouseMove(Button, Outside);
        QTest::mouseRelease(Button, Qt::LeftButton, {}, Outside);
        QCOMPARE(clicks.count(), 0);
        CheckPlaced(Drawn(), NormalColour, QRect(Centred, PictureSize));
    }

    void DisabledDrawsAtAThirdOfOpacityAndIgnoresMouse() {
        QSignalSpy clicks(Button, &TPNGButton::clicked);
        Button->setEnabled(false);
        QTest::mouseMove(Button, Inside);
        QTest::mousePress(Button, Qt::LeftButton, {}, Inside);
        // Drawn while the mouse button is down: a press or hover that got through would show in
        // the colour checked below.
        const QImage image = Drawn();
        QTest::mouseRelease(Button, Qt::LeftButton, {}, Inside);
        QCOMPARE(clicks.count(), 0);

        // Alpha 255 / 3 = 85 composited source-over onto the background.
        auto blend = [](int c, int b) { return (c * 85 + b * (255 - 85)) / 255.0; };
        // The pixel (8, 8) lies in the picture whether or not it is shifted for a press. For red,
        // 250 over 40 gives (250 * 85 + 40 * 170) / 255 = 110; the tolerance of 1 allows for
        // rounding.
        const QColor got = image.pixelColor(Centred + QPoint(3, 3));
        QVERIFY(qAbs(got.red() - blend(NormalColour.red(), Background.red())) <= 1.0);
        QVERIFY(qAbs(got.green() - blend(NormalColour.green(), Background.green())) <= 1.0);
        QVERIFY(qAbs(got.blue() - blend(NormalColour.blue(), Background.blue())) <= 1.0);
        // Just outside the picture nothing is drawn, so the background stays at full strength.
        QCOMPARE(image.pixelColor(Centred - QPoint(1, 1)), Background);
    }

    void DisabledAlphaIsRoundedDown() {
        // 5 / 3 is 1; drawing at an opacity of 85/255 would give 2.
        QImage half(PictureSize, QImage::Format_ARGB32);
        half.fill(QColor(0, 0, 0, 5));
        Button->SetImageNormal(QPixmap::fromImage(half));
        Button->setEnabled(false);
        // Starts fully transparent, so the alpha read back is that of the drawn picture alone and
        // not a mixture with a background.
        QImage image(ButtonSize, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        Button->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        QCOMPARE(qAlpha(image.pixel(Centred + QPoint(2, 2))), 1);
    }

    // Holds for a button as it is created, with keyboard operation not switched on.
    void NeverTakesFocus() {
        QCOMPARE(Button->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(Button, Qt::LeftButton, {}, Inside);
        QVERIFY(!Button->hasFocus());
    }

    // Keyboard operation: off, no key presses the button and Tab passes it by; on, Tab reaches
    // it, Space (on release) and Enter press the focused button, its shortcut presses it from
    // anywhere in the window, and a disabled button takes no key. The tooltip tells the key
    // only when it works.
    void KeysPressItOnlyWhenKeyboardOperable_data() {
        QTest::addColumn<bool>("operable");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("focused");  // else the focus is in the window's text box
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("clicks");
        // The Enter key of the number pad comes as Key_Enter with the keypad modifier, the main
        // one as Key_Return; both have to work.
        const Qt::KeyboardModifiers none, ctrl(Qt::ControlModifier), keypad(Qt::KeypadModifier);
        QTest::newRow("on: Space") << true << true << true << int(Qt::Key_Space) << none << 1;
        QTest::newRow("on: Return") << true << true << true << int(Qt::Key_Return) << none << 1;
        QTest::newRow("on: Enter") << true << true << true << int(Qt::Key_Enter) << keypad << 1;
        // Focus is in the text box here, which shows that the shortcut does not need the button to
        // be focused.
        QTest::newRow("on: shortcut") << true << true << false << int(Qt::Key_K) << ctrl << 1;
        QTest::newRow("on, disabled: shortcut")
            << true << false << false << int(Qt::Key_K) << ctrl << 0;
        QTest::newRow("on, disabled: Space")
            << true << false << true << int(Qt::Key_Space) << none << 0;
        QTest::newRow("off: shortcut") << false << true << false << int(Qt::Key_K) << ctrl << 0;
        QTest::newRow("off: Space") << false << true << true << int(Qt::Key_Space) << none << 0;
        QTest::newRow("off: Return") << false << true << true << int(Qt::Key_Return) << none << 0;
    }
    void KeysPressItOnlyWhenKeyboardOperable() {
        QFETCH(bool, operable);
        QFETCH(bool, enabled);
        QFETCH(bool, focused);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, clicks);
        // A second place for the focus. It starts at x = 50, clear of the button, which ends at
        // 40.
        auto* text = new QLineEdit(Host);
        text->setGeometry(50, 10, 60, 20);
        text->show();
        Button->setAccessibleName(QStringLiteral("追加"));
        Button->SetShortcuts({QKeySequence(Qt::CTRL | Qt::Key_K)});
        Button->SetKeyboardOperable(operable);
        Host->activateWindow();
        // Focus and shortcuts work only in the active window, so the keys have to wait for it.
        QVERIFY(QTest::qWaitForWindowActive(Host));
        text->setFocus();
        // Sent to the window and not to a widget, so the key takes the usual way through shortcut
        // matching to whatever has the focus. From the text box one Tab reaches the button if it
        // takes part, and otherwise the focus stays where it was.
        QTest::keyClick(Host->windowHandle(), Qt::Key_Tab);
        QCOMPARE(Button->hasFocus(), operable);
        // The key's text differs between platforms, so the expected one is built by Qt instead of
        // being written out.
        QCOMPARE(
            Button->toolTip(),
            operable
                ? QStringLiteral("追加 (%1)")
                      .arg(QKeySequence(Qt::CTRL | Qt::Key_K).toString(QKeySequence::NativeText))
                : QString());
        // Told to assistive technology as it is: focusable, and the key of its press.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Button);
        QCOMPARE(bool(accessible->state().focusable), operable);
        QCOMPARE(
            accessible->actionInterface()->keyBindingsForAction(
                QAccessibleActionInterface::pressAction()),
            operable
                ? QStringList{QKeySequence(Qt::CTRL | Qt::Key_K).toString(QKeySequence::NativeText)}
                : QStringList());
        // Tab has left the focus on an operable button; the shortcut rows need it back in the text
        // box.
        if (!focused) text->setFocus();
        Button->setEnabled(enabled);
        // Created after the Tab step, so only the key under test is counted.
        QSignalSpy clicked(Button, &TPNGButton::clicked);
        QTest::keyClick(Host->windowHandle(), Qt::Key(key), modifiers);
        QCOMPARE(clicked.count(), clicks);
        // Switched off, the button lets the focus go and takes no key again.
        Button->setEnabled(true);
        // The button is enabled before this, so that being disabled cannot be the reason why the
        // shortcut below does nothing.
        Button->SetKeyboardOperable(false);
        QVERIFY(!Button->hasFocus());
        QTest::keyClick(Host->windowHandle(), Qt::Key_K, Qt::ControlModifier);
        // The same spy still holds the click of the first key, so the count must be unchanged, not
        // zero.
        QCOMPARE(clicked.count(), clicks);
    }

    // Focused, the button shows a ring along its face's rounded edge, in a deep shade of the
    // face's own colour: over the straight edges, not over the corners outside the rounding,
    // and not over the face's middle.
    void FocusRingFollowsTheRoundedFace() {
        Button->SetCornerRadius(4);
        Button->SetKeyboardOperable(true);
        // Taken before the button gets the focus, to show that being operable alone draws no ring.
        const QImage unfocused = Drawn();
        Host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Host));
        Button->setFocus(Qt::TabFocusReason);
        QVERIFY(Button->hasFocus());
        const QImage focused = Drawn();
        CheckPlaced(unfocused, NormalColour, QRect(Centred, PictureSize));
        // One point on each side of the 20 × 10 picture: top, left, right and bottom, all away
        // from the rounded corners.
        for (const QPoint& edge : {QPoint(10, 0), QPoint(0, 5), QPoint(19, 5), QPoint(10, 9)}) {
            const QColor ring = focused.pixelColor(Centred + edge);
            // The face has red 250 and hue 0. A red below 200 makes the ring visibly darker, and
            // the limit on the hue rules out green or blue.
            QVERIFY2(ring.red() < 200 && ring.hsvHue() <= 10, qPrintable(ring.name()));
        }
        // With a radius of 4 the outermost corner pixels lie outside the rounding, so the ring
        // passes them by and they keep the picture's colour.
        QCOMPARE(focused.pixelColor(Centred), NormalColour);
        QCOMPARE(focused.pixelColor(Centred + QPoint(19, 9)), NormalColour);
        QCOMPARE(focused.pixelColor(Centred + QPoint(10, 5)), NormalColour);
        // The ring does not reach beyond the picture either: (4, 4) is the pixel diagonally
        // outside its corner.
        QCOMPARE(focused.pixelColor(Centred - QPoint(1, 1)), Background);
    }
};

QTEST_MAIN(TestPngButton)
#include "tst_pngbutton.moc"
