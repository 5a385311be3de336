#include <QTest>

#include "widgets/FormStyle.h"

class TestFormStyle : public QObject {
    Q_OBJECT
  private slots:
    // Fallback fonts are only left out where the font has every character itself; a text it
    // cannot show keeps them, so nothing ever turns into empty boxes.
    void FallbacksLeftOutOnlyForTextsTheFontHas_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withoutFallbacks");
        // Every font has the letters; no font has U+FFFF, which is no character.
        QTest::newRow("letters") << QStringLiteral("OK") << true;
        QTest::newRow("letters and a character no font has")
            << QStringLiteral("OK") + QChar(0xFFFF) << false;
    }
    void FallbacksLeftOutOnlyForTextsTheFontHas() {
        QFETCH(QString, text);
        QFETCH(bool, withoutFallbacks);
        const QFont font = FormFont();
        const QFont result = FontWithoutFallbacks(font, text);
        QCOMPARE(bool(result.styleStrategy() & QFont::NoFontMerging), withoutFallbacks);
        QCOMPARE(result.families(), font.families());
        QCOMPARE(result.pixelSize(), font.pixelSize());
    }
};

QTEST_MAIN(TestFormStyle)
#include "tst_formstyle.moc"
