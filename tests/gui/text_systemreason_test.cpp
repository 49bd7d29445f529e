// The reasons the system and the logic give, as the window shows them.
#include "app/text/SystemReason.h"

#include <QTest>

class SystemReasonTest : public QObject {
    Q_OBJECT
private slots:
    void theStepAndTheErrorAreRussian_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown");
        QTest::newRow("step and error") << QStringLiteral("rename: Permission denied")
                                        << QStringLiteral("переименование: нет прав доступа");
        QTest::newRow("full disk") << QStringLiteral("reserve: No space left on device")
                                   << QStringLiteral("резервирование места: на диске нет места");
        QTest::newRow("error alone") << QStringLiteral("No such file or directory")
                                     << QStringLiteral("нет такого файла или папки");
        QTest::newRow("the logic's own") << QStringLiteral("the file is busy, another program is adding to it")
                                         << QStringLiteral("файл занят: в него добавляет другая программа");
        QTest::newRow("a link beside the base")
            << QStringLiteral("an earlier interrupted add could not be finished: side file .hoardex-add: a symbolic "
                              "link stands at that name, and it is not followed; remove it")
            << QStringLiteral("не удалось завершить прерванное ранее добавление: файл незавершённого добавления "
                              ".hoardex-add: на этом месте стоит символическая ссылка, и через неё ничего не пишется; "
                              "удалите её");
        QTest::newRow("a step word inside stays")
            << QStringLiteral("create: File too large") << QStringLiteral("создание: файл слишком велик");
        // What it does not know it leaves, so nothing the reason says is lost.
        QTest::newRow("unknown text") << QStringLiteral("write: the moon is in the way")
                                      << QStringLiteral("запись: the moon is in the way");
        QTest::newRow("no step") << QStringLiteral("readme: x") << QStringLiteral("readme: x");
    }
    void theStepAndTheErrorAreRussian() {
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        QCOMPARE(systemReason(reason), shown);
        QCOMPARE(systemReason(std::string_view(reason.toStdString())), shown);
    }
};

QTEST_MAIN(SystemReasonTest)
#include "text_systemreason_test.moc"
