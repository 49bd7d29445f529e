// The text pane: a read-only viewer that lays out only the lines on screen, so a search result of
// many megabytes shows at once. Text comes with "\r\n" line breaks; a lone carriage return is kept
// and drawn as a visible mark. A text of many pieces (a search's hits) is made only piece by piece, as
// the pieces come near the screen.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <QTextCharFormat>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/widgets/PieceSums.h"

class QTextLayout;

namespace hoardex {
struct WorkControl;
}

// The pieces of a long text, each the same text whenever it is asked for. Every piece ends in a line feed.
class LorePieces {
public:
    virtual ~LorePieces() = default;
    virtual int count() const = 0;
    // Any thread.
    virtual QString text(int piece) const = 0;
    // A measure that grows with the piece's length, known without making it: the pane guesses the lengths
    // and lines of the pieces not made yet from it.
    virtual int sizeHint(int piece) const = 0;
};

class CLoreView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CLoreView(QWidget* parent = nullptr);
    ~CLoreView() override;

    // The marks in hit i, as [from, to) offsets in its display text.
    using MarkFinder = std::function<std::vector<std::pair<int, int>>(int hit)>;

    // Replaces the whole content; scrolls to the top and clears the selection.
    void setDisplayText(const QString& text);
    // A hint painted, greyed, while the pane has shown nothing; never part of the text, gone once a text is shown.
    void setPlaceholderText(const QString& text);
    const QString& placeholderText() const { return m_placeholder; }
    // The hint's colour: the palette's disabled text, darkened or lightened until it reads on the pane.
    QColor placeholderColour() const;

    // What the pane works out from a text before it shows it: the line index and the widest line. For a result
    // of a million hits that is most of a second, so long work makes it on its worker with layoutText, and the
    // window's thread only takes it over.
    struct TextLayout {
        QString text;
        // Shared, so that a result kept to be shown again (Alt+Left) and the pane hold one index.
        std::shared_ptr<const std::vector<int>> lineStarts = std::make_shared<const std::vector<int>>(1, 0);
        qreal widest = -1; // below 0: the pane measures it
    };
    // The advance of every character a code page 1251 text holds, in the pane's font, for layoutText.
    std::shared_ptr<const std::vector<float>> advanceTable();
    // Any thread. Without `advances`, or for a character the table lacks, the widest line is left to the pane.
    static TextLayout layoutText(QString text, const std::vector<float>* advances);
    void setDisplayText(TextLayout layout);
    // The content exactly as set: line breaks as "\r\n", a lone carriage return as itself. Of pieces, every
    // piece is made for it: the whole text at once.
    QString displayText() const;
    // Its length, without making it.
    int textLength() const;

    // Replaces the content with `pieces`, one after another, each a hit with the marks `marks` finds. Scrolls to
    // the top and clears the selection. Until a piece has been made its length and lines are guessed, so the
    // lines and offsets after it move as the pieces come on screen; the caret, the selection and the line at the
    // top stay with their text.
    void setPieces(std::shared_ptr<const LorePieces> pieces, MarkFinder marks = {});
    // How a copy too long to wait for runs: `step` as long work shown with `label`; false when it was stopped or
    // failed, and then nothing is copied. Without it the copy runs at once.
    using LongStep =
        std::function<bool(const QString& label, const std::function<void(const hoardex::WorkControl&)>& step)>;
    void setLongStep(LongStep run) { m_longStep = std::move(run); }

    // The selection with each line break as "\n" (the clipboard of Windows turns it into "\r\n");
    // a lone carriage return stays one.
    QString selectedText() const;
    bool hasSelection() const { return m_anchor != m_caret; }
    void selectAll();
    // Over many pieces, as long work when setLongStep gave a way.
    void copy();
    // "Копировать" and "Выделить все", as the context menu shows them; the caller owns the menu.
    class QMenu* createStandardContextMenu(QWidget* parent = nullptr);

    // Lines as shown: "\r\n" and a lone "\n" break a line. Always at least one.
    int lineCount() const;
    // Caret and selection anchor as offsets into displayText().
    int caretPosition() const { return m_caret; }
    int anchorPosition() const { return m_anchor; }
    // Selects [anchor, caret) or [caret, anchor); positions inside a line break move to its start.
    void setSelection(int anchor, int caret);
    int firstVisibleLine() const;

    // The hits of a search, when the text is their display texts one after another: where each hit
    // starts, and a finder of the marks in hit i, as [from, to) offsets in its display text. The
    // finder runs only for hits with a line on screen, so marking costs nothing until a hit is drawn.
    // setDisplayText drops the hits, so a text set afterwards shows unmarked.
    void setHits(std::vector<int> starts, MarkFinder marks = {});
    int hitCount() const;
    // Puts the hit's first line at the top of the pane and the caret at its start. With hits the
    // pane scrolls far enough for the last one to reach the top too.
    void scrollToHit(int hit);
    // F3 and Shift+F3: the hit after, or before, the one at the top; past the last comes the first
    // and before the first the last.
    void nextHit();
    void previousHit();
    void scrollToLine(int line);
    // Line `lineInHit` of the hit at the top, as hitsLeaving told it.
    void scrollToHitLine(int hit, int lineInHit);
    // The marked ranges of one line as offsets in that line, in the order drawn.
    std::vector<std::pair<int, int>> marksOnLine(int line) const;
    // A mark's look: a background of its own, far in hue from the selection's, with text readable
    // on it in light and dark palettes. The selection is drawn over it.
    QTextCharFormat markFormat() const;

    // The mark a lone carriage return is drawn as.
    static constexpr char16_t kCarriageReturnMark = u'\u240D';

signals:
    // A text with hits is about to give way to another; the line then at the top is line topLineInHit of
    // topHit (counted from the hit's first).
    void hitsLeaving(int topHit, int topLineInHit);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int lineStart(int line) const;
    int lineEnd(int line) const; // end of the line's text, before its break
    int lineOf(int position) const;
    QChar charAt(int position) const;
    int hitStart(int hit) const;
    int firstLineOfHit(int hit) const;
    // The hit a line belongs to, -1 for none.
    int hitOfLine(int line) const;

    // Pieces: where each starts, in offsets and in lines; which piece holds a line or an offset.
    struct MadePiece {
        QString text;
        std::vector<int> lineStarts; // in the piece; the first is 0, the last its length
    };
    int pieceStart(int piece) const { return static_cast<int>(m_pieceLengths.before(static_cast<std::size_t>(piece))); }
    int pieceFirstLine(int piece) const {
        return static_cast<int>(m_pieceBreaks.before(static_cast<std::size_t>(piece)));
    }
    int pieceOfLine(int line) const;
    int pieceOfPosition(int position) const;
    // Made when it is not, which settles its length and lines: the pieces after it move, and so do the
    // caret, the anchor and the top line when they stand there.
    const MadePiece& madePiece(int piece) const;
    void settlePiece(int piece, int length, int breaks);
    // Makes the pieces on screen and a screen above and below; forgets pieces made far from there.
    void makePiecesOnScreen();
    void clearPieces();
    // The pieces a selection covers and where in the first and last it starts and ends.
    struct PieceRange {
        int first = 0, fromInFirst = 0, last = 0, toInLast = 0;
    };
    PieceRange selectedPieces() const;
    bool selectionIsLong() const;
    // The text of `range` with plain line feeds; empty when stopped.
    static QString piecesText(const LorePieces& pieces, const PieceRange& range,
                              const std::function<QString(int)>& textOf, const hoardex::WorkControl* control);
    int clampPosition(int position) const;
    QString lineText(int line) const; // as drawn: a lone carriage return replaced by the mark
    std::unique_ptr<QTextLayout> layoutLine(int line) const;

    const std::vector<std::pair<int, int>>& marksOfHit(int hit) const;

    int lineHeight() const { return m_lineHeight; }
    int visibleLines() const; // lines that fit whole, at least one
    void updateMetrics();
    void updateScrollBars();
    void measureWidest();
    float widestLine(const QString& text, const std::vector<int>& starts);
    void growWidest(qreal width);
    void ensureCaretVisible();

    int positionAt(const QPoint& viewportPos) const;
    qreal caretX(int position) const;
    // The run of word characters, of spaces, or the single other character at a position.
    std::pair<int, int> wordAt(int position) const;
    int nextWordPosition(int position) const;
    int previousWordPosition(int position) const;
    void moveCaret(int position, bool extend);
    void moveVertically(int lines, bool extend);
    void restartBlink();
    void updateAutoScroll(const QPoint& viewportPos);

    QString m_text; // without pieces
    QString m_placeholder;
    std::shared_ptr<const LorePieces> m_pieces;
    // For each piece its length and its line feeds, guessed until it has been made.
    mutable PieceSums m_pieceLengths;
    mutable PieceSums m_pieceBreaks;
    mutable std::vector<bool> m_pieceSettled;
    mutable std::unordered_map<int, MadePiece> m_madePieces;
    LongStep m_longStep;
    std::vector<int> m_hitStarts;
    MarkFinder m_markFinder;
    // Marks of hits drawn lately; a screen shows a few hits, so a small cache is enough.
    mutable std::unordered_map<int, std::vector<std::pair<int, int>>> m_markCache;

    // Offset of the first character of each line; the line's break, if any, ends just before the next.
    std::shared_ptr<const std::vector<int>> m_lineStarts = std::make_shared<const std::vector<int>>(1, 0);

    int m_anchor = 0;
    int m_caret = 0;
    qreal m_preferredX = -1; // kept while moving up and down, so the caret returns to its column

    QFont m_drawFont; // the widget's font without kerning or shaping, so widths add up per character
    int m_lineHeight = 1;
    // Advance of each UTF-16 unit in m_drawFont, filled as characters turn up; negative = not measured.
    std::vector<float> m_advance;
    std::shared_ptr<const std::vector<float>> m_advanceTable; // a copy of m_advance for other threads
    qreal m_widest = 0;                                       // widest line known so far, in pixels
    bool m_widestValid = false;                               // m_widest covers every line
    bool m_rangePending = false;

    bool m_selecting = false;
    bool m_selectingWords = false;
    int m_wordAnchorStart = 0, m_wordAnchorEnd = 0;
    QPoint m_lastMousePos;
    QBasicTimer m_autoScroll;
    QBasicTimer m_blink;
    bool m_caretShown = false;
};
