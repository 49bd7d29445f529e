// The text pane's caret, selection, copying, context menu, keys and mouse.
#include "app/widgets/CLoreView.h"

#include "app/widgets/LoreViewMargins.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>
#include <algorithm>
#include <limits>

#include "base/WorkControl.h"

using namespace loreview;

namespace {

// One line per tick, so a drag held below or above the pane scrolls about 20 lines a second.
constexpr int kAutoScrollMs = 50;

enum class CharClass { Word, Space, Other };

// The underscore counts as a word character, so a name such as foo_bar is one run for double-click
// and Ctrl+arrow moves.
CharClass classOf(QChar c) {
    if (c.isLetterOrNumber() || c == u'_')
        return CharClass::Word;
    if (c.isSpace())
        return CharClass::Space;
    return CharClass::Other;
}

bool isWord(QChar c) {
    return classOf(c) == CharClass::Word;
}

// Selections start and end outside line breaks, so every "\r\n" here is a whole break. One pass:
// QString::replace moves the rest of the text for every batch of breaks, which a selection of a
// million hits turns into minutes.
void appendWithPlainBreaks(QStringView in, QString& out) {
    const qsizetype at = out.size();
    out.resize(at + in.size());
    QChar* write = out.data() + at;
    const QChar* const end = in.data() + in.size();
    for (const QChar* read = in.data(); read < end; ++read)
        if (!(*read == u'\r' && read + 1 < end && read[1] == u'\n'))
            *write++ = *read;
    out.truncate(static_cast<qsizetype>(write - out.constData()));
}

// A copy of more pieces than this runs as long work.
constexpr int kPiecesCopiedAtOnce = 20000;

} // namespace

void CLoreView::ensureCaretVisible() {
    const int line = lineOf(m_caret);
    QScrollBar* v = verticalScrollBar();
    const int visible = visibleLines();
    if (line < v->value())
        v->setValue(line);
    else if (line >= v->value() + visible)
        v->setValue(line - visible + 1);

    const auto layout = layoutLine(line);
    const QTextLine textLine = layout->lineAt(0);
    // The horizontal bar's range has to grow before the caret's x is used below, since setValue
    // clamps to the range and the end of a newly found widest line would stay out of reach. Half a
    // pixel of tolerance keeps rounding differences from updating the bars.
    if (textLine.naturalTextWidth() > m_widest + 0.5) {
        m_widest = textLine.naturalTextWidth();
        updateScrollBars();
    }
    // Content coordinates, margin included but not scrolled, so they compare directly with the
    // bar's value.
    const int x = static_cast<int>(textLine.cursorToX(m_caret - lineStart(line))) + kMargin;
    QScrollBar* h = horizontalScrollBar();
    // With a width of 400, a caret off to the left ends up 100 pixels inside the left margin, and
    // one off to the right ends up 100 pixels inside the right margin.
    const int width = viewport()->width();
    // Jump a quarter of the pane, as the edit control does, rather than crawl a character at a time.
    if (x < h->value() + kMargin)
        h->setValue(x - kMargin - width / 4);
    else if (x + kCaretWidth > h->value() + width - kMargin)
        h->setValue(x + kCaretWidth + kMargin - width + width / 4);
}

// Takes any point, also outside the viewport: the line is clamped to the text and the layout picks
// the nearest gap between characters, which is what dragging past an edge relies on.
int CLoreView::positionAt(const QPoint& pos) const {
    // Floor rather than truncation: a point one pixel above the first row must give row -1, where
    // a cast alone would give 0.
    const int row = static_cast<int>(std::floor(qreal(pos.y() - kTopMargin) / m_lineHeight));
    const int line = std::clamp(firstVisibleLine() + row, 0, lineCount() - 1);
    const auto layout = layoutLine(line);
    // The reverse of the step in ensureCaretVisible: margin off, scroll offset added, which gives
    // x within the line's layout.
    const qreal x = pos.x() - kMargin + horizontalScrollBar()->value();
    return lineStart(line) + layout->lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
}

// In the layout's own coordinates, without margin or scroll, so moveVertically can hand the result
// straight to xToCursor on another line.
qreal CLoreView::caretX(int position) const {
    const int line = lineOf(position);
    return layoutLine(line)->lineAt(0).cursorToX(position - lineStart(line));
}

std::pair<int, int> CLoreView::wordAt(int position) const {
    const int line = lineOf(position);
    const int start = lineStart(line), end = lineEnd(line);
    if (start == end)
        return {start, start};
    // At the end of a line, take what stands before the caret.
    const int at = position < end ? position : end - 1;
    const CharClass cls = classOf(charAt(at));
    if (cls == CharClass::Other)
        return {at, at + 1};
    int from = at, to = at + 1;
    while (from > start && classOf(charAt(from - 1)) == cls)
        --from;
    while (to < end && classOf(charAt(to)) == cls)
        ++to;
    return {from, to};
}

// Ctrl+Right: past the rest of the word and the spaces after it; at the end of a line, to the next.
int CLoreView::nextWordPosition(int position) const {
    const int line = lineOf(position);
    const int end = lineEnd(line);
    if (position >= end)
        return line + 1 < lineCount() ? lineStart(line + 1) : position;
    int p = position;
    if (isWord(charAt(p)))
        while (p < end && isWord(charAt(p)))
            ++p;
    else if (!charAt(p).isSpace())
        ++p;
    while (p < end && charAt(p).isSpace())
        ++p;
    return p;
}

// Ctrl+Left: back over spaces to the start of the word before; at the start of a line, to the one above.
int CLoreView::previousWordPosition(int position) const {
    const int line = lineOf(position);
    const int start = lineStart(line);
    if (position <= start)
        return line > 0 ? lineEnd(line - 1) : position;
    int p = position;
    while (p > start && charAt(p - 1).isSpace())
        --p;
    if (p > start && isWord(charAt(p - 1)))
        while (p > start && isWord(charAt(p - 1)))
            --p;
    else if (p > start)
        --p;
    return p;
}

// Leaves m_preferredX alone: callers that move sideways or to a given place reset it to -1 first,
// and moveVertically sets it afterwards. Without extend the anchor follows the caret, which drops
// the selection.
void CLoreView::moveCaret(int position, bool extend) {
    m_caret = clampPosition(position);
    if (!extend)
        m_anchor = m_caret;
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
}

void CLoreView::moveVertically(int lines, bool extend) {
    const qreal x = m_preferredX >= 0 ? m_preferredX : caretX(m_caret);
    const int line = std::clamp(lineOf(m_caret) + lines, 0, lineCount() - 1);
    const int column = layoutLine(line)->lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
    moveCaret(lineStart(line) + column, extend);
    m_preferredX = x;
}

// Does not scroll, unlike moveCaret; the view stays where it is even if the new caret is off
// screen.
void CLoreView::setSelection(int anchor, int caret) {
    m_anchor = clampPosition(anchor);
    m_caret = clampPosition(caret);
    m_preferredX = -1;
    viewport()->update();
}

void CLoreView::selectAll() {
    // Like the edit control: the caret goes to the end, the view stays where it is.
    m_anchor = 0;
    m_caret = textLength();
    m_preferredX = -1;
    viewport()->update();
}

QString CLoreView::selectedText() const {
    const int from = std::min(m_anchor, m_caret), to = std::max(m_anchor, m_caret);
    if (!m_pieces) {
        QString s;
        appendWithPlainBreaks(QStringView(m_text).mid(from, to - from), s);
        return s;
    }
    return piecesText(
        *m_pieces, selectedPieces(), [this](int piece) { return madePiece(piece).text; }, nullptr);
}

void CLoreView::copy() {
    if (!hasSelection())
        return;
    if (!m_pieces || !m_longStep || !selectionIsLong()) {
        QGuiApplication::clipboard()->setText(selectedText());
        return;
    }
    // The pieces not made yet are made on the worker, from the pieces alone: the pane's own are the window's.
    const std::shared_ptr<const LorePieces> pieces = m_pieces;
    const PieceRange range = selectedPieces();
    QString text;
    bool stopped = false;
    const bool done =
        m_longStep(QStringLiteral("Копирование в буфер обмена..."), [&](const hoardex::WorkControl& control) {
            text = piecesText(
                *pieces, range, [&](int piece) { return pieces->text(piece); }, &control);
            stopped = control.stopRequested();
        });
    if (done && !stopped)
        QGuiApplication::clipboard()->setText(text);
}

CLoreView::PieceRange CLoreView::selectedPieces() const {
    const int from = std::min(m_anchor, m_caret), to = std::max(m_anchor, m_caret);
    PieceRange range;
    range.first = pieceOfPosition(from);
    range.fromInFirst = std::max(0, from - pieceStart(range.first));
    // The end of the text is the end of the last piece, however long it turns out.
    range.last = pieceOfPosition(to);
    range.toInLast = to >= textLength() ? std::numeric_limits<int>::max() : to - pieceStart(range.last);
    return range;
}

bool CLoreView::selectionIsLong() const {
    if (!m_pieces)
        return false;
    const PieceRange range = selectedPieces();
    return range.last - range.first > kPiecesCopiedAtOnce;
}

QString CLoreView::piecesText(const LorePieces& pieces, const PieceRange& range,
                              const std::function<QString(int)>& textOf, const hoardex::WorkControl* control) {
    QString s;
    constexpr int kPollEvery = 1024;
    const int count = range.last - range.first + 1;
    for (int piece = range.first; piece <= range.last && piece < pieces.count(); ++piece) {
        if (control && (piece - range.first) % kPollEvery == 0) {
            if (control->stopRequested())
                return {};
            control->report(static_cast<std::uint64_t>(piece - range.first), static_cast<std::uint64_t>(count));
        }
        const QString text = textOf(piece);
        const int from = piece == range.first ? std::min(range.fromInFirst, static_cast<int>(text.size())) : 0;
        const int to = piece == range.last ? std::clamp(range.toInLast, from, static_cast<int>(text.size()))
                                           : static_cast<int>(text.size());
        if (piece == range.first && s.isEmpty() && count > 1)
            s.reserve(static_cast<qsizetype>(text.size()) * count);
        appendWithPlainBreaks(QStringView(text).mid(from, to - from), s);
    }
    return s;
}

QMenu* CLoreView::createStandardContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* copyAction = menu->addAction(QStringLiteral("&Копировать"), this, [this] { copy(); });
    copyAction->setObjectName(QStringLiteral("actionCopy"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    menu->addSeparator();
    QAction* selectAllAction = menu->addAction(QStringLiteral("Выделить &все"), this, [this] { selectAll(); });
    selectAllAction->setObjectName(QStringLiteral("actionSelectAll"));
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(textLength() > 0);
    return menu;
}

void CLoreView::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }

    struct Move {
        QKeySequence::StandardKey move, select;
    };
    const auto matches = [e](const Move& m, bool& extend) {
        if (e->matches(m.move)) {
            extend = false;
            return true;
        }
        if (e->matches(m.select)) {
            extend = true;
            return true;
        }
        return false;
    };
    const int from = std::min(m_anchor, m_caret), to = std::max(m_anchor, m_caret);
    const int line = lineOf(m_caret);
    bool extend = false;

    if (matches({QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar}, extend)) {
        m_preferredX = -1;
        if (!extend && from != to)
            moveCaret(from, false);
        else if (m_caret > lineStart(line))
            moveCaret(m_caret - (m_caret - 2 >= lineStart(line) && charAt(m_caret - 1).isLowSurrogate() ? 2 : 1),
                      extend);
        else
            moveCaret(line > 0 ? lineEnd(line - 1) : m_caret, extend);
    } else if (matches({QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar}, extend)) {
        m_preferredX = -1;
        if (!extend && from != to)
            moveCaret(to, false);
        else if (m_caret < lineEnd(line))
            moveCaret(m_caret + (m_caret + 1 < lineEnd(line) && charAt(m_caret).isHighSurrogate() ? 2 : 1), extend);
        else
            moveCaret(line + 1 < lineCount() ? lineStart(line + 1) : m_caret, extend);
    } else if (matches({QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord}, extend)) {
        m_preferredX = -1;
        moveCaret(previousWordPosition(m_caret), extend);
    } else if (matches({QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord}, extend)) {
        m_preferredX = -1;
        moveCaret(nextWordPosition(m_caret), extend);
    } else if (matches({QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine}, extend)) {
        moveVertically(-1, extend);
    } else if (matches({QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine}, extend)) {
        moveVertically(1, extend);
    } else if (matches({QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage}, extend)) {
        // The view moves by a page and the caret with it, so it keeps its place on screen.
        const int page = visibleLines();
        verticalScrollBar()->setValue(verticalScrollBar()->value() - page);
        moveVertically(-page, extend);
    } else if (matches({QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage}, extend)) {
        const int page = visibleLines();
        verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
        moveVertically(page, extend);
    } else if (matches({QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine}, extend)) {
        m_preferredX = -1;
        moveCaret(lineStart(line), extend);
    } else if (matches({QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine}, extend)) {
        m_preferredX = -1;
        moveCaret(lineEnd(line), extend);
    } else if (matches({QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument}, extend)) {
        m_preferredX = -1;
        moveCaret(0, extend);
    } else if (matches({QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument}, extend)) {
        m_preferredX = -1;
        moveCaret(textLength(), extend);
    } else if (e->modifiers() == Qt::ControlModifier && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
        // Scrolls by a line and leaves the caret where it is.
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (e->key() == Qt::Key_Up ? -1 : 1));
    } else {
        // Enter and Return above all: the window's default button (the search) takes them. Esc closes it.
        e->ignore();
    }
}

// Shift extends from the existing anchor. Other buttons leave the selection alone, so a right
// click can open the menu on it.
void CLoreView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_selecting = true;
    m_selectingWords = false;
    // Kept for timerEvent, which has no pointer position of its own.
    m_lastMousePos = e->position().toPoint();
    m_preferredX = -1;
    moveCaret(positionAt(m_lastMousePos), e->modifiers() & Qt::ShiftModifier);
}

void CLoreView::mouseMoveEvent(QMouseEvent* e) {
    if (!m_selecting || !(e->buttons() & Qt::LeftButton))
        return;
    m_lastMousePos = e->position().toPoint();
    const int pos = positionAt(m_lastMousePos);
    // With the word [10, 15) double-clicked, dragging back into [2, 6) puts the anchor at 15 and
    // the caret at 2; dragging on into [20, 25) gives 10 and 25. The anchor switches sides so that
    // the first word stays selected either way.
    if (m_selectingWords) {
        // After a double-click the selection grows by whole words.
        if (pos < m_wordAnchorStart) {
            m_anchor = m_wordAnchorEnd;
            moveCaret(wordAt(pos).first, true);
        } else {
            m_anchor = m_wordAnchorStart;
            moveCaret(std::max(wordAt(pos).second, m_wordAnchorEnd), true);
        }
    } else {
        moveCaret(pos, true);
    }
    updateAutoScroll(m_lastMousePos);
}

void CLoreView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_selecting)
        return;
    m_selecting = false;
    m_autoScroll.stop();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection() && !selectionIsLong())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void CLoreView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    const auto [from, to] = wordAt(positionAt(e->position().toPoint()));
    m_wordAnchorStart = from;
    m_wordAnchorEnd = to;
    // The release after the first click has cleared this, so it is set again for the drag that may
    // follow.
    m_selecting = true;
    m_selectingWords = true;
    // Set before moveCaret, which with extend keeps the anchor it finds.
    m_anchor = from;
    m_preferredX = -1;
    moveCaret(to, true);
}

void CLoreView::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = createStandardContextMenu(this);
    // popup returns at once, so the menu has to delete itself when closed. Being a child of the
    // pane, it also goes if the pane is destroyed first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void CLoreView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    // Tabbing into the pane selects all of it, as a dialog does with its edit controls.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason)
        selectAll();
    restartBlink();
    viewport()->update();
}

// Ends a drag as well: the release may not arrive here, and the auto-scroll timer would otherwise
// go on running.
void CLoreView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    m_blink.stop();
    m_caretShown = false;
    m_selecting = false;
    m_autoScroll.stop();
    viewport()->update();
}

void CLoreView::restartBlink() {
    m_caretShown = true;
    // The time of a full cycle, shown and hidden, so each phase gets half: 1000 gives a tick every
    // 500 ms. Below 2 there is nothing to halve and the caret stays steady.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash >= 2)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

// A running timer is not started again, since a steady stream of mouse moves would then keep
// putting off its next tick.
void CLoreView::updateAutoScroll(const QPoint& pos) {
    if (viewport()->rect().contains(pos))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(kAutoScrollMs, this);
}

void CLoreView::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_blink.timerId()) {
        m_caretShown = !m_caretShown;
        // Repaints the caret's row alone. If the caret is scrolled out of view, the rectangle lies
        // outside the viewport and nothing is drawn.
        const int row = lineOf(m_caret) - firstVisibleLine();
        viewport()->update(QRect(0, kTopMargin + row * m_lineHeight, viewport()->width(), m_lineHeight));
    } else if (e->timerId() == m_autoScroll.timerId()) {
        // A pointer held still outside the pane sends no move events, so each tick scrolls a step
        // and takes the selection along. Both directions can scroll in the same tick when the
        // pointer is off a corner.
        const QRect r = viewport()->rect();
        QScrollBar* v = verticalScrollBar();
        QScrollBar* h = horizontalScrollBar();
        if (m_lastMousePos.y() < r.top())
            v->setValue(v->value() - 1);
        else if (m_lastMousePos.y() > r.bottom())
            v->setValue(v->value() + 1);
        if (m_lastMousePos.x() < r.left())
            h->setValue(h->value() - h->singleStep());
        else if (m_lastMousePos.x() > r.right())
            h->setValue(h->value() + h->singleStep());
        // Read after scrolling, so it is the character now nearest the pointer. Set directly
        // rather than through moveCaret, whose ensureCaretVisible could scroll further than the
        // step above.
        m_caret = clampPosition(positionAt(m_lastMousePos));
        viewport()->update();
    } else {
        QAbstractScrollArea::timerEvent(e);
    }
}
