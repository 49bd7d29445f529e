// Counts in the program's own texts take the noun's form the number asks for.
#include "app/text/RussianCount.h"

#include <QTest>

class RussianCountTest : public QObject {
    Q_OBJECT
private slots:
    void theFormFollowsTheLastDigits_data() {
        QTest::addColumn<qlonglong>("n");
        QTest::addColumn<QString>("objects");
        QTest::addColumn<QString>("lines");
        QTest::newRow("0") << 0LL << QStringLiteral("0 объектов") << QStringLiteral("0 строк");
        QTest::newRow("1") << 1LL << QStringLiteral("1 объект") << QStringLiteral("1 строка");
        QTest::newRow("2") << 2LL << QStringLiteral("2 объекта") << QStringLiteral("2 строки");
        QTest::newRow("4") << 4LL << QStringLiteral("4 объекта") << QStringLiteral("4 строки");
        QTest::newRow("5") << 5LL << QStringLiteral("5 объектов") << QStringLiteral("5 строк");
        QTest::newRow("11") << 11LL << QStringLiteral("11 объектов") << QStringLiteral("11 строк");
        QTest::newRow("12") << 12LL << QStringLiteral("12 объектов") << QStringLiteral("12 строк");
        QTest::newRow("14") << 14LL << QStringLiteral("14 объектов") << QStringLiteral("14 строк");
        QTest::newRow("21") << 21LL << QStringLiteral("21 объект") << QStringLiteral("21 строка");
        QTest::newRow("22") << 22LL << QStringLiteral("22 объекта") << QStringLiteral("22 строки");
        QTest::newRow("25") << 25LL << QStringLiteral("25 объектов") << QStringLiteral("25 строк");
        QTest::newRow("111") << 111LL << QStringLiteral("111 объектов") << QStringLiteral("111 строк");
        QTest::newRow("112") << 112LL << QStringLiteral("112 объектов") << QStringLiteral("112 строк");
        QTest::newRow("121") << 121LL << QStringLiteral("121 объект") << QStringLiteral("121 строка");
        QTest::newRow("1001") << 1001LL << QStringLiteral("1001 объект") << QStringLiteral("1001 строка");
        QTest::newRow("-1") << -1LL << QStringLiteral("-1 объект") << QStringLiteral("-1 строка");
        QTest::newRow("smallest") << std::numeric_limits<qlonglong>::min()
                                  << QStringLiteral("-9223372036854775808 объектов")
                                  << QStringLiteral("-9223372036854775808 строк");
    }
    void theFormFollowsTheLastDigits() {
        QFETCH(qlonglong, n);
        QFETCH(QString, objects);
        QFETCH(QString, lines);
        QCOMPARE(countOf(n, nouns::kObject), objects);
        QCOMPARE(countOf(n, nouns::kLine), lines);
    }
};

QTEST_MAIN(RussianCountTest)
#include "text_russiancount_test.moc"
