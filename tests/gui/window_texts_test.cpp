// Texts that can be read: the status line elides and keeps the whole text in its tooltip, the first-start hint
// stands out from the pane, and a window is as wide as its title.
#include "GuiTestSupport.h"
#include "app/widgets/CLoreView.h"
#include "app/widgets/Legible.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QTest>

class TextsTest : public QObject {
    Q_OBJECT

private slots:
    void aLongStatusEndsInAnEllipsisAndIsWholeInItsTooltip() {
        TestWindow w;
        auto* status = w.get<ElidingLabel>("status");
        w.openText(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 3\n"));
        w.dialog.OnDropFiles({w.dir.filePath(QStringLiteral("db.txt")), QStringLiteral("/a"), QStringLiteral("/b")});
        QVERIFY(w.status().endsWith(QStringLiteral("остальные (2) оставлены.")));
        QCOMPARE(status->toolTip(), w.status());
        const QString shown = status->shownText();
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(status->fontMetrics().horizontalAdvance(shown) <= status->contentsRect().width());
        QVERIFY(w.status().startsWith(shown.chopped(1)));
    }

    void aShortStatusIsShownWhole() {
        TestWindow w;
        w.openText(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 3\n"));
        QCOMPARE(w.get<ElidingLabel>("status")->shownText(), w.status());
    }

    void theHintReadsOnLightAndDarkPanes_data() {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("hint");
        QTest::newRow("white, grey hint") << QColor(Qt::white) << QColor(0xBE, 0xBE, 0xBE);
        QTest::newRow("dark, dim hint") << QColor(0x20, 0x20, 0x20) << QColor(0x50, 0x50, 0x50);
    }
    void theHintReadsOnLightAndDarkPanes() {
        QFETCH(QColor, base);
        QFETCH(QColor, hint);
        TestWindow w;
        auto* pane = w.get<CLoreView>("editText");
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::Disabled, QPalette::Text, hint);
        pane->setPalette(palette);
        QVERIFY(contrastRatio(hint, base) < 4.5);
        QVERIFY2(contrastRatio(pane->placeholderColour(), base) >= 4.5,
                 qPrintable(QString::number(contrastRatio(pane->placeholderColour(), base))));
    }

    void theDefaultPalettesHintReads() {
        TestWindow w;
        auto* pane = w.get<CLoreView>("editText");
        QVERIFY(contrastRatio(pane->placeholderColour(), pane->palette().color(QPalette::Base)) >= 4.5);
    }

    void aWindowIsAsWideAsItsTitle() {
        keepTitlesWhole(QCoreApplication::instance());
        QDialog narrow;
        narrow.setWindowTitle(QStringLiteral("Сохранить значения таблицы как CSV"));
        narrow.resize(60, 40);
        narrow.show();
        QFont bold = QApplication::font();
        bold.setBold(true);
        QVERIFY(narrow.width() > QFontMetrics(bold).horizontalAdvance(narrow.windowTitle()));
        QVERIFY(narrow.minimumWidth() >= titleWidthNeeded(narrow.windowTitle()));
    }
};

QTEST_MAIN(TextsTest)
#include "window_texts_test.moc"
