// The code page boundary: every byte comes back as it went, and what the code page lacks is named.
#include "app/text/Cp1251.h"

#include <QTest>

// Runs cp1251::decode and encode against each other, against fixed bytes, and against characters
// that encode must refuse with no result and a name for the culprit.
class CodePageTest : public QObject {
    Q_OBJECT
private slots:
    void everyByteRoundTrips() {
        std::string all;
        // The counter is an int because a char cannot reach 256, so the loop would never end.
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<char>(b));
        const QString text = cp1251::decode(all);
        // One character per byte, even for 0x98, which Windows-1251 leaves unassigned.
        QCOMPARE(text.size(), 256);
        QCOMPARE(cp1251::encode(text), std::optional<std::string>(all));
    }

    void lettersAreTheRussianOnes() {
        QCOMPARE(cp1251::decode("\xC0\xDF\xE0\xFF\xA8\xB8\xB9\x88"), QStringLiteral("АЯаяЁё№€"));
        QCOMPARE(cp1251::encode(QStringLiteral("Сила +2")), std::optional<std::string>("\xD1\xE8\xEB\xE0 +2"));
    }

    void aCharacterOutsideIsNamed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        QTest::newRow("umbrella") << QStringLiteral("меч ☂ щит") << QStringLiteral("«☂» (U+2602)");
        QTest::newRow("latin_with_accent") << QStringLiteral("café") << QStringLiteral("«é» (U+00E9)");
        // Two UTF-16 units, D83D DE00, must be reported as the single character U+1F600.
        QTest::newRow("outside_the_basic_plane") << QStringLiteral("a😀") << QStringLiteral("«😀» (U+1F600)");
    }
    void aCharacterOutsideIsNamed() {
        QFETCH(QString, text);
        QFETCH(QString, named);
        QString bad;
        QCOMPARE(cp1251::encode(text, &bad), std::nullopt);
        QCOMPARE(cp1251::describeCharacter(bad), named);
    }
};

QTEST_MAIN(CodePageTest)
#include "text_codepage_test.moc"
