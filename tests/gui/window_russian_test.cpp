// Every window of the program, walked as a player on a Russian desktop sees it: no visible text is English but the
// few the program has always shown so (its name, «OK», «Cancel», the text-file filters, PCRE's error), and the
// counts in its own texts take the Russian noun's form.
#include "GuiTestSupport.h"
#include "app/dialogs/CAboutDlg.h"
#include "app/dialogs/CAddDialog.h"
#include "app/dialogs/CCompareDlg.h"
#include "app/dialogs/CImportDlg.h"
#include "app/dialogs/CKnownNamesDlg.h"
#include "app/dialogs/CNewItemsDlg.h"
#include "app/dialogs/CValueFilterDlg.h"
#include "app/dialogs/CValueTableDlg.h"
#include "app/text/Cp1251.h"
#include "app/text/FileNames.h"
#include "app/widgets/CLoreView.h"
#include "app/widgets/Legible.h"
#include "app/window/CHoardexApp.h"
#include "app/work/CProgressDlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// The texts a player may read in a window: titles, labels, buttons, fields' hints, menus, headers, lists' items,
// tooltips; only of what is shown.
QStringList visibleTexts(QWidget* window) {
    QStringList texts{window->windowTitle()};
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        if (widget != window && !widget->isVisibleTo(window))
            continue;
        texts << widget->toolTip() << widget->statusTip();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        if (auto* field = qobject_cast<QLineEdit*>(widget))
            texts << field->placeholderText();
        if (auto* pane = qobject_cast<CLoreView*>(widget))
            texts << pane->placeholderText();
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            texts << box->title();
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        if (auto* header = qobject_cast<QHeaderView*>(widget); header && header->model())
            for (int i = 0; i < header->count(); ++i)
                texts << header->model()->headerData(i, header->orientation()).toString();
        if (auto* menuBar = qobject_cast<QMenuBar*>(widget))
            for (QAction* action : menuBar->actions())
                texts << action->text();
        for (QAction* action : widget->actions()) {
            texts << action->text() << action->toolTip() << action->statusTip();
            if (QMenu* menu = action->menu())
                for (QAction* item : menu->actions())
                    texts << item->text() << item->statusTip();
        }
    }
    texts.removeAll(QString());
    return texts;
}

// The texts with Latin words in them, once the ones the program has always shown in English and the names are
// taken out.
QStringList english(const QStringList& texts) {
    static const QStringList kept{
        // The program's own from the start.
        QStringLiteral("&About Hoardex..."), QStringLiteral("About Hoardex"), QStringLiteral("Hoardex Version 1.0"),
        QStringLiteral("Text Files (*.txt)"), QStringLiteral("All files (*.*)"), QStringLiteral("Text files (*.txt)"),
        QStringLiteral("PCRE Error"), QStringLiteral("Compilation failed at offset"), QStringLiteral("Cancel"),
        QStringLiteral("OK"), QStringLiteral("Hoardex"),
        // Names, keys and file names.
        QStringLiteral("PCRE"), QStringLiteral("CSV"), QStringLiteral("UTF-8"), QStringLiteral("KOI8-R"),
        QStringLiteral("Windows-1251"), QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("Alt"),
        QStringLiteral("Esc"), QStringLiteral("Enter"), QStringLiteral("HTML"), QStringLiteral(".bak")};
    static const QRegularExpression pattern(QStringLiteral("\\*\\.[a-z]+"));
    // Paths and file names are the player's, not the program's words; a character's code is no word.
    static const QRegularExpression path(QStringLiteral("\\S*/\\S*|\\S+\\.(?:txt|log|csv)\\b|U\\+[0-9A-F]{4,}"));
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    QStringList found;
    for (const QString& text : texts) {
        QString rest = text;
        for (const QString& name : kept)
            rest.remove(name);
        rest.remove(pattern);
        rest.remove(path);
        if (latinWord.match(rest).hasMatch())
            found << text;
    }
    return found;
}

// Runs `open`, which shows a modal window, reads that window's texts once it is up, and closes it.
QStringList textsOfModal(const std::function<void()>& open) {
    QStringList texts;
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || seen)
            return;
        seen = true;
        QTest::qWait(20);
        texts = visibleTexts(modal);
        // Its title whole beside the title bar's buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        if (modal->width() <= QFontMetrics(bold).horizontalAdvance(modal->windowTitle()))
            texts << QStringLiteral("a title cut short: ") + modal->windowTitle();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    poll.start();
    open();
    poll.stop();
    if (!seen)
        texts << QStringLiteral("no window was shown");
    return texts;
}

const QString kSword = QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1 +2 к силе");
const QString kSwordNew = QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 2 +2 к силе");

} // namespace

class RussianTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Qt's own texts (the file dialog's, the standard buttons') follow a Russian desktop, as they do at start.
        static CHoardexApp app;
        QVERIFY(app.loadQtTranslations(QLocale(QLocale::Russian, QLocale::Russia)));
        keepTitlesWhole(QCoreApplication::instance()); // as the program does at start
    }

    void theMainWindowAndItsMenus() {
        TestWindow w;
        QStringList texts = visibleTexts(&w.dialog); // with the first start's hint
        w.openText(kSword + QLatin1Char('\n'));
        texts += visibleTexts(&w.dialog);
        const QStringList found = english(texts);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(" | "))));
    }

    void everyDialog_data() {
        QTest::addColumn<QString>("dialog");
        for (const char* name : {"about", "add", "known names", "compare", "import", "new items", "value filter",
                                 "values table", "progress", "split", "follow from", "log encoding", "open",
                                 "default database", "import file", "follow log", "import log", "save csv", "message"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyDialog() {
        QFETCH(QString, dialog);
#ifdef Q_OS_WIN
        if (dialog == QStringLiteral("open") || dialog == QStringLiteral("default database") ||
            dialog == QStringLiteral("import file") || dialog == QStringLiteral("follow log") ||
            dialog == QStringLiteral("import log") || dialog == QStringLiteral("save csv"))
            QSKIP("the file dialogs are the system's own there");
#endif
        TestWindow w;
        w.openText(kSword + QLatin1Char('\n'));
        RealPrompts real;
        const std::string bytes = *cp1251::encode(kSword);
        const std::vector<hoardex::PastedLine> lines{{*cp1251::encode(kSwordNew),
                                                      *cp1251::encode(QStringLiteral("меч")),
                                                      {},
                                                      hoardex::NameKind::Different,
                                                      bytes,
                                                      false}};
        QStringList texts;
        if (dialog == QStringLiteral("about")) {
            CAboutDlg about(QIcon(), &w.dialog);
            about.show();
            texts = visibleTexts(&about);
        } else if (dialog == QStringLiteral("add")) {
            texts = textsOfModal([&] { real.addObjectsText(&w.dialog, CAddDialog::prompt()); });
        } else if (dialog == QStringLiteral("known names")) {
            texts = textsOfModal([&] { real.knownNames(&w.dialog, lines); });
        } else if (dialog == QStringLiteral("compare")) {
            CCompareDlg compare(bytes, QStringLiteral("В базе"), *cp1251::encode(kSwordNew),
                                QStringLiteral("Вставлено"), &w.dialog);
            compare.show();
            texts = visibleTexts(&compare);
        } else if (dialog == QStringLiteral("import")) {
            texts = textsOfModal([&] {
                real.importEncoding(&w.dialog, QStringLiteral("лор.txt"), bytes, hoardex::TextEncoding::Cp1251);
            });
        } else if (dialog == QStringLiteral("new items")) {
            CNewItemsDlg items([](const std::string& line) { return cp1251::decode(line); }, &w.dialog);
            items.setTarget(w.dialog.dbPath());
            items.show();
            texts = visibleTexts(&items);
        } else if (dialog == QStringLiteral("value filter")) {
            texts = textsOfModal([&] { real.valueFilter(&w.dialog, {QStringLiteral("Вес <= 7,5"), false}); });
        } else if (dialog == QStringLiteral("values table")) {
            w.field()->setText(QStringLiteral("меч"));
            w.dialog.OnSearch();
            w.get<QAction>("actionValueTable")->trigger();
            auto* table = w.dialog.findChild<CValueTableDlg*>(QStringLiteral("valueTableWindow"));
            QVERIFY(table);
            texts = visibleTexts(table);
        } else if (dialog == QStringLiteral("progress")) {
            CProgressDlg progress(QStringLiteral("Загрузка данных..."), &w.dialog);
            progress.show();
            texts = visibleTexts(&progress);
        } else if (dialog == QStringLiteral("split")) {
            texts = textsOfModal([&] { real.splitUnseparated(&w.dialog, 3, QStringLiteral("Предмет \"")); });
            QVERIFY(texts.join(QLatin1Char(' ')).contains(QStringLiteral("строкой «Предмет \"…\"»")));
        } else if (dialog == QStringLiteral("follow from")) {
            texts = textsOfModal([&] { real.followLogFromStart(&w.dialog, QStringLiteral("/tmp/игра.log")); });
        } else if (dialog == QStringLiteral("log encoding")) {
            texts = textsOfModal(
                [&] { real.logEncoding(&w.dialog, QStringLiteral("игра.log"), bytes, hoardex::TextEncoding::Utf8); });
        } else if (dialog == QStringLiteral("open")) {
            texts = textsOfModal([&] {
                real.openFileNameTitled(&w.dialog, QStringLiteral("Открыть"), QStringLiteral("*.txt"),
                                        {QStringLiteral("Text Files (*.txt)"), allFilesFilter()});
            });
        } else if (dialog == QStringLiteral("save csv")) {
            texts = textsOfModal(
                [&] { real.saveCsvFile(&w.dialog, w.dir.filePath(QStringLiteral("значения.csv")), false); });
        } else if (dialog == QStringLiteral("message")) {
            texts = textsOfModal([&] {
                real.messageBox(&w.dialog, QStringLiteral("Не могу загрузить файл: /нет\nТакого файла нет."),
                                QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
            });
        } else {
            // The window's own open dialogs: what it asks them with, shown by the real prompter.
            ScriptedPrompts& scripted = w.prompts;
            scripted.fileDialogs.clear();
            scripted.fileDialogTitles.clear();
            if (dialog == QStringLiteral("default database"))
                w.dialog.OnSetDefaultDb();
            else if (dialog == QStringLiteral("import file"))
                w.dialog.OnImport();
            else if (dialog == QStringLiteral("import log"))
                w.get<QAction>("actionImportLog")->trigger();
            else
                w.get<QAction>("actionFollowLog")->trigger();
            QCOMPARE(scripted.fileDialogs.size(), 1);
            const QString title = scripted.fileDialogTitles.value(0);
            const QStringList filters = scripted.fileDialogs[0].section(QLatin1Char('|'), 1).split(QLatin1Char(';'));
            QVERIFY(!title.isEmpty());
            texts = textsOfModal([&] {
                real.openFileNameTitled(&w.dialog, title, scripted.fileDialogs[0].section(QLatin1Char('|'), 0, 0),
                                        filters);
            });
        }
        QVERIFY(!texts.isEmpty());
        const QStringList found = english(texts);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(" | "))));
    }

    // The program's own counts, in the forms the numbers ask for.
    void countsTakeTheirForms_data() {
        QTest::addColumn<int>("objects");
        QTest::addColumn<QString>("status");
        QTest::newRow("1") << 1 << QStringLiteral("Отобрано: 1 объект");
        QTest::newRow("2") << 2 << QStringLiteral("Отобрано: 2 объекта");
        QTest::newRow("5") << 5 << QStringLiteral("Отобрано: 5 объектов");
        QTest::newRow("11") << 11 << QStringLiteral("Отобрано: 11 объектов");
        QTest::newRow("21") << 21 << QStringLiteral("Отобрано: 21 объект");
        QTest::newRow("22") << 22 << QStringLiteral("Отобрано: 22 объекта");
    }
    void countsTakeTheirForms() {
        QFETCH(int, objects);
        QFETCH(QString, status);
        TestWindow w;
        QString lines;
        for (int i = 0; i < objects; ++i)
            lines += QStringLiteral("Объект 'кольцо %1', Тип предмета: КОЛЬЦО Вес: 1\n").arg(i);
        w.openText(lines);
        w.prompts.filterAnswers.append({QStringLiteral("Вес = 1"), false});
        w.dialog.OnFilterByValues();
        QCOMPARE(w.status(), status);
    }
};

QTEST_MAIN(RussianTest)
#include "window_russian_test.moc"
