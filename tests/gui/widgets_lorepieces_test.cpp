// The text pane over a text of pieces made as they come on screen, whose lengths and lines it first guesses
// wrongly: reading back, F3, the end of the text, selections that outlive the guesses, and the copy of it all.
#include "app/widgets/CLoreView.h"

#include "base/WorkControl.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <atomic>
#include <memory>
#include <random>

namespace {

const bool offscreen = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

// Piece i: "Предмет i" and 1 to 7 more lines, then an empty line, all of the same measure, so that the pane's
// guesses are wrong for most of them. Counts the pieces made.
class Pieces : public LorePieces {
public:
    explicit Pieces(int count) : m_count(count) {}
    int count() const override { return m_count; }
    QString text(int piece) const override {
        ++made;
        QString s = QStringLiteral("Предмет %1\r\n").arg(piece);
        for (int line = 0; line < piece % 7 + 1; ++line)
            s += QStringLiteral("Вес: %1\r\n").arg(line);
        return s + QStringLiteral("\r\n");
    }
    int sizeHint(int) const override { return 10; }
    QString whole() const {
        QString s;
        for (int i = 0; i < m_count; ++i)
            s += text(i);
        return s;
    }
    int firstLine(int piece) const {
        int line = 0;
        for (int i = 0; i < piece; ++i)
            line += i % 7 + 3;
        return line;
    }
    mutable std::atomic<int> made{0};

private:
    int m_count;
};

struct Pane {
    CLoreView view;
    std::shared_ptr<Pieces> pieces;
    explicit Pane(int count) : pieces(std::make_shared<Pieces>(count)) {
        view.resize(300, 200);
        // Each hit's name marked.
        view.setPieces(pieces, [](int) { return std::vector<std::pair<int, int>>{{0, 7}}; });
        view.show();
        view.setFocus();
        (void)QTest::qWaitForWindowExposed(&view);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&view, k, m); }
    // The line at the top, through a selection of it.
    QString topLine() {
        const int top = view.firstVisibleLine();
        view.viewport()->repaint();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(1, 2));
        key(Qt::Key_End, Qt::ShiftModifier);
        return top == view.firstVisibleLine() ? view.selectedText() : QStringLiteral("moved");
    }
};

} // namespace

class LorePiecesTest : public QObject {
    Q_OBJECT

private slots:
    void aFewPiecesAreMadeAndTheRestReadBackWhole() {
        Pane pane(1000);
        // The screen and a sample for the guesses, not the text.
        QVERIFY2(pane.pieces->made < 200, qPrintable(QString::number(pane.pieces->made)));
        QCOMPARE(pane.view.hitCount(), 1000);
        const QString whole = pane.pieces->whole();
        QVERIFY(pane.view.lineCount() != whole.count(u'\n') + 1); // a guess so far
        QCOMPARE(pane.view.displayText(), whole);
        QCOMPARE(pane.view.textLength(), whole.size());
        QCOMPARE(pane.view.lineCount(), whole.count(u'\n') + 1);
        QCOMPARE(pane.view.marksOnLine(pane.pieces->firstLine(999)), (std::vector<std::pair<int, int>>{{0, 7}}));
        QCOMPARE(pane.view.marksOnLine(pane.pieces->firstLine(999) + 1), (std::vector<std::pair<int, int>>{}));
    }

    void f3AndTheEndOfTheTextFindTheirHitsWhateverWasGuessed() {
        Pane pane(1000);
        for (int i = 0; i < 3; ++i)
            pane.view.nextHit();
        QCOMPARE(pane.topLine(), QStringLiteral("Предмет 3"));
        QCOMPARE(pane.view.firstVisibleLine(), pane.pieces->firstLine(3));
        pane.view.scrollToHit(0);
        pane.view.previousHit(); // before the first, the last, at the top
        QCOMPARE(pane.topLine(), QStringLiteral("Предмет 999"));
        QCOMPARE(pane.view.firstVisibleLine(), pane.view.verticalScrollBar()->maximum());
        pane.view.scrollToHit(500);
        QCOMPARE(pane.topLine(), QStringLiteral("Предмет 500"));
        pane.view.nextHit();
        QCOMPARE(pane.topLine(), QStringLiteral("Предмет 501"));
        pane.view.previousHit();
        pane.view.previousHit();
        QCOMPARE(pane.topLine(), QStringLiteral("Предмет 499"));

        pane.view.scrollToHit(0);
        pane.key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(pane.view.caretPosition(), pane.view.textLength());
        pane.key(Qt::Key_Up, Qt::ShiftModifier);
        pane.key(Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(pane.view.selectedText(), QStringLiteral("Вес: 5\n\n")); // 999 % 7 + 1 weights, the last 5
    }

    // Pieces made above a selection move it with its text.
    void aSelectionKeepsItsTextAsGuessesSettle() {
        Pane pane(1000);
        pane.view.scrollToHit(700);
        pane.key(Qt::Key_Down, Qt::ShiftModifier);
        pane.key(Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(pane.view.selectedText(), QStringLiteral("Предмет 700\nВес: 0"));
        const int made = pane.pieces->made;
        pane.view.verticalScrollBar()->setValue(pane.view.verticalScrollBar()->maximum() / 3);
        pane.view.viewport()->repaint();
        QVERIFY(pane.pieces->made > made);
        QCOMPARE(pane.view.selectedText(), QStringLiteral("Предмет 700\nВес: 0"));
    }

    // What a text of hits tells as it gives way is where Alt+Left brings the top back to.
    void theTopLineComesBackInItsHit() {
        Pane pane(1000);
        pane.view.scrollToHit(400);
        pane.view.scrollToLine(pane.view.firstVisibleLine() + 2);
        QSignalSpy leaving(&pane.view, &CLoreView::hitsLeaving);
        pane.view.setPieces(std::make_shared<Pieces>(3));
        QCOMPARE(leaving.size(), 1);
        QCOMPARE(leaving[0][0].toInt(), 400);
        QCOMPARE(leaving[0][1].toInt(), 2);
        pane.view.setPieces(pane.pieces);
        pane.view.scrollToHitLine(400, 2);
        QCOMPARE(pane.topLine(), QStringLiteral("Вес: 1"));
    }

    // Keys, clicks, the scroll bar and F3 in a random order, pieces settling all the while: the caret and the top
    // stay inside the text, and a selection reads as that part of the whole text.
    void randomUseKeepsSelectionsToTheirText() {
        Pane pane(3000);
        std::mt19937 rng(7);
        const std::array keys = {Qt::Key_Down, Qt::Key_Up,   Qt::Key_PageDown, Qt::Key_PageUp,
                                 Qt::Key_End,  Qt::Key_Home, Qt::Key_Left,     Qt::Key_Right};
        QScrollBar* v = pane.view.verticalScrollBar();
        for (int step = 0; step < 3000; ++step) {
            const auto what = rng() % 10;
            if (what < 5) {
                const Qt::KeyboardModifiers modifiers = (rng() % 2 ? Qt::ShiftModifier : Qt::NoModifier) |
                                                        (rng() % 4 == 0 ? Qt::ControlModifier : Qt::NoModifier);
                pane.key(keys[rng() % keys.size()], modifiers);
            } else if (what < 7) {
                v->setValue(static_cast<int>(rng() % static_cast<unsigned>(v->maximum() + 1)));
            } else if (what < 8) {
                QTest::mouseClick(pane.view.viewport(), Qt::LeftButton, {},
                                  QPoint(static_cast<int>(rng() % 290), static_cast<int>(rng() % 190)));
            } else if (what < 9) {
                pane.view.nextHit();
            } else {
                pane.view.scrollToHit(static_cast<int>(rng() % 3000));
            }
            pane.view.viewport()->repaint();
            QVERIFY(pane.view.caretPosition() >= 0 && pane.view.caretPosition() <= pane.view.textLength());
            QVERIFY(pane.view.firstVisibleLine() >= 0 && pane.view.firstVisibleLine() < pane.view.lineCount());
            if (step % 500 == 499) {
                const QString selected = pane.view.selectedText();
                // Every piece made, and the ends of the selection moved with their text.
                const QString whole = pane.view.displayText();
                const int from = std::min(pane.view.anchorPosition(), pane.view.caretPosition());
                const int length = std::abs(pane.view.anchorPosition() - pane.view.caretPosition());
                QString expected = whole.mid(from, length);
                expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                QCOMPARE(selected, expected);
                pane.view.setPieces(pane.pieces); // guesses again
            }
        }
    }

    // Ctrl+A, Ctrl+C: the whole text with plain line feeds; over many pieces as long work, which a stop ends
    // with the clipboard as it was.
    void copyingAllCopiesEveryPiece_data() {
        QTest::addColumn<int>("pieces");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("longWork");
        QTest::newRow("a few, at once") << 300 << false << false;
        QTest::newRow("many, as long work") << 30000 << false << true;
        QTest::newRow("many, stopped") << 30000 << true << true;
    }
    void copyingAllCopiesEveryPiece() {
        QFETCH(int, pieces);
        QFETCH(bool, stop);
        QFETCH(bool, longWork);
        Pane pane(pieces);
        QStringList labels;
        pane.view.setLongStep([&](const QString& label, const std::function<void(const hoardex::WorkControl&)>& step) {
            labels << label;
            std::stop_source source;
            hoardex::WorkControl control;
            control.stop = source.get_token();
            if (stop)
                source.request_stop();
            step(control);
            return !stop;
        });
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        pane.key(Qt::Key_A, Qt::ControlModifier);
        pane.key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(labels.size(), longWork ? 1 : 0);
        QString expected = pane.pieces->whole();
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(QGuiApplication::clipboard()->text(), stop ? QStringLiteral("old") : expected);
    }
};

QTEST_MAIN(LorePiecesTest)
#include "widgets_lorepieces_test.moc"
