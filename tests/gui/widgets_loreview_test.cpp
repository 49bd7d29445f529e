// The text pane on its own, offscreen: text read back, line breaks, copying, keys, mouse, scroll bars.
#include "app/widgets/CLoreView.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {

// Initialised at namespace scope, so it runs before main() and thus before QTEST_MAIN builds the
// QApplication, which reads the variable once to choose its platform plugin. A platform already
// set in the environment is kept. The returned value only gives the initialiser something to
// store.
const bool offscreen = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

// Every line ends in a break, the last one too, so a pane shows one more line than count:
// lines(100) gives "Строка 0" to "Строка 99" and then an empty line.
QString lines(int count, const QString& prefix = QStringLiteral("Строка ")) {
    QString s;
    for (int i = 0; i < count; ++i)
        s += prefix + QString::number(i) + QStringLiteral("\r\n");
    return s;
}

// A shown pane of a fixed size, with the focus.
struct Pane {
    CLoreView view;
    // Size and text are set before the pane is shown, and the wait lets the window system expose
    // it, so page steps and scroll ranges read by a test belong to a pane that is really laid out.
    explicit Pane(const QString& text = QString(), QSize size = QSize(300, 200)) {
        view.resize(size);
        view.setDisplayText(text);
        view.show();
        view.activateWindow();
        view.setFocus();
        (void)QTest::qWaitForWindowExposed(&view);
    }
    QScrollBar* v() { return view.verticalScrollBar(); }
    QScrollBar* h() { return view.horizontalScrollBar(); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&view, k, m); }
    // Gives the viewport point just inside the character that follows `before`, halfway down the
    // line. The 2 and 1 pixel offsets have to agree with where the view starts its text, and the
    // extra pixel moves the point off the boundary. Vertical scrolling is taken into account
    // through the first visible line, horizontal scrolling is not, so the pane must stand at its
    // left edge.
    QPoint at(int line, const QString& before) {
        const QFontMetricsF fm(view.font());
        const int lineHeight = static_cast<int>(std::ceil(fm.lineSpacing()));
        return QPoint(2 + static_cast<int>(fm.horizontalAdvance(before)) + 1,
                      1 + (line - view.firstVisibleLine()) * lineHeight + lineHeight / 2);
    }
    // Builds the event by hand so that a move carries the held left button, which makes it a drag.
    // The button state is the one after the event, hence none on release. It goes to the viewport,
    // where a scroll area receives its mouse input, and sendEvent returns only when it has been
    // handled.
    void mouse(QEvent::Type type, QPoint pos, Qt::KeyboardModifiers m = Qt::NoModifier) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, pos, view.viewport()->mapToGlobal(pos), Qt::LeftButton, buttons, m);
        QApplication::sendEvent(view.viewport(), &e);
    }
};

} // namespace

// Drives a real CLoreView through key and mouse events and compares its text, caret, selection and
// scroll bars with values worked out from the same string. Most tests build a Pane, act on it, and
// read the state back at once; where a bar's visibility may settle later, they poll with
// QTRY_VERIFY. Positions count characters of the original text, in which a CRLF takes two, while
// selected and copied text has a single LF for each break. Vertical scroll values count lines.
class LoreViewTest : public QObject {
    Q_OBJECT

private slots:
    // A layout made away from the pane, as long work makes it, shows as the text set directly does.
    void aLayoutMadeElsewhereShowsAsTheText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("measured"); // whether the layout brings its widest line along
        QTest::newRow("code page text") << lines(50) + QStringLiteral("Самая длинная: Вес 12, Рента 300\r\n\tх\rу")
                                        << true;
        QTest::newRow("a character outside the code page") << QStringLiteral("кольцо\r\n\u4E2D\u4E2D\r\n") << false;
        QTest::newRow("empty") << QString() << true;
    }
    void aLayoutMadeElsewhereShowsAsTheText() {
        QFETCH(QString, text);
        QFETCH(bool, measured);
        Pane direct(text);
        Pane prepared;
        // The layout is computed with the character widths of the pane that will show it, since
        // widths from another font would give another horizontal range.
        const CLoreView::TextLayout layout = CLoreView::layoutText(text, prepared.view.advanceTable().get());
        // A negative widest marks a layout that was not measured, as for the U+4E2D row; an empty
        // text still counts as measured.
        QCOMPARE(layout.widest >= 0, measured);
        prepared.view.setDisplayText(layout);
        QCOMPARE(prepared.view.displayText(), text);
        QCOMPARE(prepared.view.lineCount(), direct.view.lineCount());
        // The range must agree in the unmeasured case too, so there the pane has to find the width
        // itself.
        QCOMPARE(prepared.h()->maximum(), direct.h()->maximum());
        QCOMPARE(prepared.v()->maximum(), direct.v()->maximum());
    }

    void textReadsBackAndCopies_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<QString>("copied");
        QTest::newRow("crlf breaks") << QStringLiteral("Кольцо\r\nВес: 3\r\n+2 к силе") << 3
                                     << QStringLiteral("Кольцо\nВес: 3\n+2 к силе");
        QTest::newRow("lone CR stays in one line") << QStringLiteral("a\rb\r\nc") << 2 << QStringLiteral("a\rb\nc");
        // Only the second CR pairs with the LF. The first is content of line one, so the copied
        // "\r\n" is that CR followed by the converted break.
        QTest::newRow("CR before a break") << QStringLiteral("a\r\r\nb") << 2 << QStringLiteral("a\r\nb");
        QTest::newRow("lone LF breaks too") << QStringLiteral("a\nb\r\nc") << 3 << QStringLiteral("a\nb\nc");
        QTest::newRow("empty") << QString() << 1 << QString();
        // Each break opens a line, even at the end of the text: "Вес: 1", then two empty lines.
        QTest::newRow("ends in two breaks") << QStringLiteral("Вес: 1\r\n\r\n") << 3 << QStringLiteral("Вес: 1\n\n");
        QTest::newRow("only breaks") << QStringLiteral("\r\n\r\n") << 3 << QStringLiteral("\n\n");
    }
    void textReadsBackAndCopies() {
        QFETCH(QString, text);
        QFETCH(int, lineCount);
        QFETCH(QString, copied);
        Pane pane(text);
        QCOMPARE(pane.view.displayText(), text);
        QCOMPARE(pane.view.lineCount(), lineCount);

        // A known value, so the empty row can tell an untouched clipboard from one overwritten
        // with nothing.
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        pane.key(Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(pane.view.selectedText(), copied);
        pane.key(Qt::Key_C, Qt::ControlModifier);
        // Copying nothing leaves the clipboard alone.
        QCOMPARE(QGuiApplication::clipboard()->text(), copied.isEmpty() ? QStringLiteral("old") : copied);
        QCOMPARE(pane.view.displayText(), text);
    }

    // A lone CR is drawn as the mark, in its line, and the text keeps the CR.
    void loneCarriageReturnShowsAsMark() {
        Pane withCr(QStringLiteral("Вес\rЦена"));
        Pane withMark(QStringLiteral("Вес") + QChar(CLoreView::kCarriageReturnMark) + QStringLiteral("Цена"));
        Pane without(QStringLiteral("ВесЦена"));
        for (Pane* p : {&withCr, &withMark, &without})
            p->view.clearFocus(); // no caret in the pictures
        const QImage cr = withCr.view.viewport()->grab().toImage();
        QCOMPARE(cr, withMark.view.viewport()->grab().toImage());
        // Without this the first comparison would also pass if neither pane drew a mark at all.
        QVERIFY(cr != without.view.viewport()->grab().toImage());
        QCOMPARE(withCr.view.lineCount(), 1);
        QCOMPARE(withCr.view.displayText(), QStringLiteral("Вес\rЦена"));
    }

    // Enter and Esc belong to the window: Enter presses the default button (the search), Esc closes.
    void enterAndEscapeGoToTheWindow() {
        {
            // The view has no parent here, so an ignored key has nowhere to travel and the event
            // keeps the flag that the view left on it.
            CLoreView view;
            view.setDisplayText(QStringLiteral("a\r\nb"));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(&view, &enter);
            QVERIFY(!enter.isAccepted());
            // The keypad key has its own key code, so handling Return alone would not cover it.
            QKeyEvent keypadEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
            QApplication::sendEvent(&view, &keypadEnter);
            QVERIFY(!keypadEnter.isAccepted());
        }
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* edit = new QLineEdit(&dialog);
        auto* button = new QPushButton(QStringLiteral(">>"), &dialog);
        auto* view = new CLoreView(&dialog);
        layout->addWidget(edit);
        layout->addWidget(button);
        layout->addWidget(view);
        button->setDefault(true);
        // The order edit, view, button makes a single Tab from the edit land in the pane.
        QWidget::setTabOrder(edit, view);
        QWidget::setTabOrder(view, button);
        view->setDisplayText(QStringLiteral("Кольцо\r\nВес: 3"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(view->focusPolicy(), Qt::StrongFocus);

        // Tab reaches the pane and, as in a dialog's edit control, selects all of it.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(view->hasFocus());
        QCOMPARE(view->selectedText(), QStringLiteral("Кольцо\nВес: 3"));

        QSignalSpy clicked(button, &QPushButton::clicked);
        // The key is sent to the pane, not to the dialog: it must be ignored there and climb to
        // the dialog, which then clicks its default button.
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(view->hasFocus());
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        QTest::keyClick(view, Qt::Key_Escape);
        QCOMPARE(rejected.count(), 1);
    }

    void scrollBars() {
        Pane pane(QStringLiteral("Кольцо\r\nВес: 3"));
        QVERIFY(pane.v()->isVisible());
        QVERIFY(!pane.h()->isVisible());
        // Two short lines fit, so there is nothing to scroll, yet the vertical bar stays visible,
        // unlike the horizontal one.
        QCOMPARE(pane.v()->maximum(), 0);

        pane.view.setDisplayText(lines(1000));
        QVERIFY(pane.v()->isVisible());
        QVERIFY(!pane.h()->isVisible());
        QVERIFY(pane.v()->maximum() > 900);

        // One wide line far below the screen: the bar shows at once, before that line was ever drawn.
        QString text = lines(2000);
        const QString wide = QStringLiteral("Аффекты : ") + QString(200, u'Ж');
        text.insert(text.indexOf(QStringLiteral("Строка 1500\r\n")), wide + QStringLiteral("\r\n"));
        pane.view.setDisplayText(text);
        QTRY_VERIFY(pane.h()->isVisible());
        const int maximum = pane.h()->maximum();
        QVERIFY(maximum > 0);
        // The width found without laying the line out is the width it has when drawn.
        pane.v()->setValue(1495);
        pane.view.viewport()->repaint();
        QCoreApplication::processEvents();
        // One pixel of difference is allowed for rounding between the two ways of measuring.
        QVERIFY2(std::abs(pane.h()->maximum() - maximum) <= 1,
                 qPrintable(QStringLiteral("%1 then %2").arg(maximum).arg(pane.h()->maximum())));

        // New text: back to the top, no selection, and no horizontal bar for short lines.
        pane.view.setSelection(0, 5);
        pane.view.setDisplayText(lines(1000));
        QCOMPARE(pane.v()->value(), 0);
        QCOMPARE(pane.h()->value(), 0);
        QVERIFY(!pane.view.hasSelection());
        QCOMPARE(pane.view.caretPosition(), 0);
        QTRY_VERIFY(!pane.h()->isVisible());
    }

    void keyboardMovesCaretAndScrolls() {
        const QString text = lines(100);
        Pane pane(text);
        // The page step is a number of lines, and the expectations below are computed from it, so
        // the test does not depend on the font's height.
        const int visible = pane.v()->pageStep();
        QVERIFY(visible > 3);

        pane.key(Qt::Key_End, Qt::ControlModifier);
        // The text ends in a break, so its end is the start of the empty last line.
        QCOMPARE(pane.view.caretPosition(), text.size());
        QCOMPARE(pane.v()->value(), pane.v()->maximum());
        pane.key(Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(pane.view.caretPosition(), 0);
        QCOMPARE(pane.v()->value(), 0);

        // "Строка 0\r\n" is 10 characters: the caret steps over the whole break.
        pane.key(Qt::Key_End);
        // "Строка 0" has 8 characters, and End stops before the CR.
        QCOMPARE(pane.view.caretPosition(), 8);
        pane.key(Qt::Key_Right);
        QCOMPARE(pane.view.caretPosition(), 10);
        pane.key(Qt::Key_Left);
        QCOMPARE(pane.view.caretPosition(), 8);

        pane.key(Qt::Key_Home);
        pane.key(Qt::Key_Down);
        pane.key(Qt::Key_Down);
        pane.key(Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(pane.view.selectedText(), QStringLiteral("Строка 2"));
        pane.key(Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(pane.view.selectedText(), QStringLiteral("Строка 2\nСтрока 3"));
        pane.key(Qt::Key_Left); // collapses to the start of the selection
        QVERIFY(!pane.view.hasSelection());
        QCOMPARE(pane.view.caretPosition(), text.indexOf(QStringLiteral("Строка 2")));
        pane.key(Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(pane.view.caretPosition(), text.indexOf(QStringLiteral("2\r\n")));

        pane.key(Qt::Key_PageDown);
        QCOMPARE(pane.v()->value(), visible);
        QCOMPARE(pane.view.caretPosition(), text.indexOf(QStringLiteral("Строка %1\r\n").arg(2 + visible)) + 7);
        pane.key(Qt::Key_PageUp);
        QCOMPARE(pane.v()->value(), 0);
        QCOMPARE(pane.view.caretPosition(), text.indexOf(QStringLiteral("2\r\n")));

        // Down past the screen scrolls it by a line.
        for (int i = 0; i < visible; ++i)
            pane.key(Qt::Key_Down);
        QCOMPARE(pane.v()->value(), 3);
        pane.key(Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(pane.v()->value(), 4);
    }

    void mouseSelects() {
        const QString text = QStringLiteral("Кольцо. Флаги: A\r\nВес: 3, Цена: 10\r\n+2 к силе");
        Pane pane(text);
        pane.mouse(QEvent::MouseButtonPress, pane.at(0, QStringLiteral("Кол")));
        QCOMPARE(pane.view.caretPosition(), 3);
        pane.mouse(QEvent::MouseMove, pane.at(1, QStringLiteral("Ве")));
        pane.mouse(QEvent::MouseButtonRelease, pane.at(1, QStringLiteral("Ве")));
        QCOMPARE(pane.view.selectedText(), QStringLiteral("ьцо. Флаги: A\nВе"));

        // Shift extends from the anchor of the first press, character 3, and not from where the
        // last drag ended.
        pane.mouse(QEvent::MouseButtonPress, pane.at(2, QStringLiteral("+2")), Qt::ShiftModifier);
        pane.mouse(QEvent::MouseButtonRelease, pane.at(2, QStringLiteral("+2")), Qt::ShiftModifier);
        QCOMPARE(pane.view.selectedText(), QStringLiteral("ьцо. Флаги: A\nВес: 3, Цена: 10\n+2"));

        // Past the end of a line puts the caret at its end.
        pane.mouse(QEvent::MouseButtonPress, QPoint(280, pane.at(0, QString()).y()));
        pane.mouse(QEvent::MouseButtonRelease, QPoint(280, pane.at(0, QString()).y()));
        QVERIFY(!pane.view.hasSelection());
        QCOMPARE(pane.view.caretPosition(), text.indexOf(u'\r'));

        // A double-click takes the word; dragging on takes whole words.
        pane.mouse(QEvent::MouseButtonPress, pane.at(0, QStringLiteral("Кольцо. Фл")));
        pane.mouse(QEvent::MouseButtonRelease, pane.at(0, QStringLiteral("Кольцо. Фл")));
        pane.mouse(QEvent::MouseButtonDblClick, pane.at(0, QStringLiteral("Кольцо. Фл")));
        QCOMPARE(pane.view.selectedText(), QStringLiteral("Флаги"));
        // The button has not been released since the double-click, so this move still selects by
        // words: it ends inside "Цена" and takes the whole of it.
        pane.mouse(QEvent::MouseMove, pane.at(1, QStringLiteral("Вес: 3, Ц")));
        pane.mouse(QEvent::MouseButtonRelease, pane.at(1, QStringLiteral("Вес: 3, Ц")));
        QCOMPARE(pane.view.selectedText(), QStringLiteral("Флаги: A\nВес: 3, Цена"));
    }

    void contextMenuCopiesAndSelectsAll() {
        Pane pane(QStringLiteral("Кольцо\r\nВес: 3"));
        // The caller owns the menu, so the test deletes it through the unique_ptr.
        std::unique_ptr<QMenu> menu(pane.view.createStandardContextMenu());
        auto* copy = menu->findChild<QAction*>(QStringLiteral("actionCopy"));
        auto* selectAll = menu->findChild<QAction*>(QStringLiteral("actionSelectAll"));
        QVERIFY(copy && selectAll);
        QCOMPARE(copy->text(), QStringLiteral("&Копировать"));
        QCOMPARE(selectAll->text(), QStringLiteral("Выделить &все"));
        QVERIFY(!copy->isEnabled());
        selectAll->trigger();
        QVERIFY(pane.view.hasSelection());

        // A new menu is built to see Copy enabled now that text is selected. The reset deletes the
        // old one with its actions, so the pointer has to be looked up again before use.
        menu.reset(pane.view.createStandardContextMenu());
        copy = menu->findChild<QAction*>(QStringLiteral("actionCopy"));
        QVERIFY(copy->isEnabled());
        // Cleared first, so text left by an earlier copy cannot satisfy the check.
        QGuiApplication::clipboard()->clear();
        copy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Кольцо\nВес: 3"));
    }

    // A search result of this size shows, scrolls and copies like a small one.
    void sixteenMegabytes() {
        QString text;
        const QString hit = QStringLiteral("Вы узнали следующее:\r\nПредмет 'меч'\r\nТип : ОРУЖИЕ\r\n"
                                           "Флаги предмета : нерушимый, магический\r\nВес: 5, Цена: 100, "
                                           "Рента: 10\r\n+2 к силе\r\n\r\n");
        // The loop adds whole blocks and may pass the limit by less than one block; the extra room
        // avoids a reallocation at the end.
        text.reserve(16 * 1024 * 1024 + hit.size());
        while (text.size() < 16 * 1024 * 1024)
            text += hit;
        Pane pane(text, QSize(600, 400));
        QCOMPARE(pane.view.displayText().size(), text.size());
        QCOMPARE(pane.view.lineCount(), text.count(QStringLiteral("\r\n")) + 1);
        // Grabbing the viewport forces a paint, here at the top of the text and later at its end.
        QVERIFY(!pane.view.viewport()->grab().isNull());

        pane.key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(pane.v()->value(), pane.v()->maximum());
        QCOMPARE(pane.view.caretPosition(), text.size());
        pane.key(Qt::Key_Up, Qt::ShiftModifier);
        pane.key(Qt::Key_Up, Qt::ShiftModifier);
        // The text ends in "+2 к силе" and two breaks, so two lines up from the empty last line is
        // the start of "+2 к силе".
        QCOMPARE(pane.view.selectedText(), QStringLiteral("+2 к силе\n\n"));
        QVERIFY(!pane.view.viewport()->grab().isNull());
        pane.key(Qt::Key_A, Qt::ControlModifier);
        // Each CRLF shrinks to one character in the selection, and there is one break fewer than
        // there are lines.
        QCOMPARE(pane.view.selectedText().size(), text.size() - pane.view.lineCount() + 1);
    }
};

QTEST_MAIN(LoreViewTest)
#include "widgets_loreview_test.moc"
