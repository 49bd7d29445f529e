#include "app/widgets/CLoreView.h"

#include "app/text/Cp1251.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringView>
#include <QStyleHints>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kMargin = 2; // left and right of the text, like the edit control's
constexpr int kTopMargin = 1;
constexpr int kCaretWidth = 1;
constexpr int kAutoScrollMs = 50;

// Marks of this many hits are kept; more are found again when drawn.
constexpr std::size_t kMarkCacheHits = 256;

// Widths of a tab as QTextLayout lays it out by default: the next stop of 80 pixels.
constexpr qreal kTabStop = 80;

enum class CharClass { Word, Space, Other };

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

} // namespace

CLoreView::CLoreView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // The pane has a vertical bar only; a horizontal one shows while some line is wider than the pane.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    updateMetrics();
    updateScrollBars();
}

CLoreView::~CLoreView() = default;

namespace {

// One pass; indexOf finds the line feeds with vector instructions.
std::vector<int> lineStartsOf(const QString& text) {
    std::vector<int> starts;
    starts.push_back(0);
    const QStringView view(text);
    for (qsizetype at = view.indexOf(u'\n'); at >= 0; at = view.indexOf(u'\n', at + 1))
        starts.push_back(static_cast<int>(at + 1));
    return starts;
}

// The sum of the advances of [from, to), NaN when a character has none in the table yet.
float advanceSum(const QChar* text, const float* advance, int from, int to) {
    // Four sums side by side, so the additions do not wait on each other.
    float a = 0, b = 0, c = 0, d = 0;
    int i = from;
    for (; i + 4 <= to; i += 4) {
        a += advance[text[i].unicode()];
        b += advance[text[i + 1].unicode()];
        c += advance[text[i + 2].unicode()];
        d += advance[text[i + 3].unicode()];
    }
    for (; i < to; ++i)
        a += advance[text[i].unicode()];
    return (a + b) + (c + d);
}

// Where line `line` ends, before its line feed and a carriage return in front of it.
int lineEndOf(const QString& text, const std::vector<int>& starts, std::size_t line) {
    if (line + 1 >= starts.size())
        return static_cast<int>(text.size());
    int end = starts[line + 1] - 1;
    if (end > starts[line] && text.at(end - 1) == u'\r')
        --end;
    return end;
}

} // namespace

void CLoreView::setDisplayText(const QString& text) {
    // The lines are counted before anything changes, so a text too large for memory leaves the pane as it was.
    TextLayout layout;
    layout.lineStarts = std::make_shared<const std::vector<int>>(lineStartsOf(text));
    layout.text = text;
    setDisplayText(std::move(layout));
}

CLoreView::TextLayout CLoreView::layoutText(QString text, const std::vector<float>* advances) {
    TextLayout layout;
    layout.lineStarts = std::make_shared<const std::vector<int>>(lineStartsOf(text));
    layout.text = std::move(text);
    if (advances && advances->size() == 0x10000) {
        float widest = 0;
        const std::vector<int>& starts = *layout.lineStarts;
        for (std::size_t line = 0; line < starts.size() && widest >= 0; ++line) {
            const float width = advanceSum(layout.text.constData(), advances->data(), starts[line],
                                           lineEndOf(layout.text, starts, line));
            widest = std::isnan(width) ? -1 : std::max(widest, width);
        }
        layout.widest = widest;
    }
    return layout;
}

std::shared_ptr<const std::vector<float>> CLoreView::advanceTable() {
    if (m_advanceTable)
        return m_advanceTable;
    if (m_advance.empty())
        m_advance.assign(0x10000, std::numeric_limits<float>::quiet_NaN());
    const QFontMetricsF fm(m_drawFont);
    std::string bytes(256, '\0');
    for (int b = 0; b < 256; ++b)
        bytes[static_cast<std::size_t>(b)] = static_cast<char>(b);
    const QString repertoire = cp1251::decode(bytes);
    for (const QChar ch : repertoire) {
        float& advance = m_advance[ch.unicode()];
        if (std::isnan(advance))
            advance = ch == u'\t' ? static_cast<float>(kTabStop)
                                  : static_cast<float>(fm.horizontalAdvance(ch == u'\r' ? kCarriageReturnMark : ch));
    }
    m_advanceTable = std::make_shared<const std::vector<float>>(m_advance);
    return m_advanceTable;
}

// The layout comes by value: a caller that keeps its own (Alt+Left shows it again) makes the copy before anything
// here changes, so a failure to allocate it leaves the pane as it was.
void CLoreView::setPlaceholderText(const QString& text) {
    m_placeholder = text;
    viewport()->update();
}

void CLoreView::setDisplayText(TextLayout layout) {
    m_placeholder.clear();
    if (!m_hitStarts.empty())
        emit hitsLeaving(firstVisibleLine());
    m_hitStarts.clear();
    m_markFinder = nullptr;
    m_markCache.clear();
    m_text = std::move(layout.text);
    m_lineStarts = std::move(layout.lineStarts);

    m_anchor = m_caret = 0;
    m_preferredX = -1;
    m_selecting = m_selectingWords = false;
    m_autoScroll.stop();
    m_widest = layout.widest < 0 ? 0 : layout.widest;
    m_widestValid = layout.widest >= 0;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    restartBlink();
    viewport()->update();
}

void CLoreView::setHits(std::vector<int> starts, MarkFinder marks) {
    m_hitStarts = std::move(starts);
    m_markFinder = std::move(marks);
    m_markCache.clear();
    updateScrollBars();
    viewport()->update();
}

void CLoreView::scrollToHit(int hit) {
    if (hit < 0 || hit >= hitCount())
        return;
    const int start = clampPosition(m_hitStarts[static_cast<size_t>(hit)]);
    m_anchor = m_caret = start;
    m_preferredX = -1;
    scrollToLine(lineOf(start));
    horizontalScrollBar()->setValue(0);
    restartBlink();
    viewport()->update();
}

void CLoreView::scrollToLine(int line) {
    verticalScrollBar()->setValue(line);
}

void CLoreView::nextHit() {
    if (m_hitStarts.empty())
        return;
    const int top = firstVisibleLine();
    // The first hit that starts below the top line.
    const int below = top + 1 < lineCount() ? lineStart(top + 1) : std::numeric_limits<int>::max();
    const auto it = std::lower_bound(m_hitStarts.begin(), m_hitStarts.end(), below);
    scrollToHit(it == m_hitStarts.end() ? 0 : static_cast<int>(it - m_hitStarts.begin()));
}

void CLoreView::previousHit() {
    if (m_hitStarts.empty())
        return;
    // The last hit that starts above the top line.
    const auto it = std::lower_bound(m_hitStarts.begin(), m_hitStarts.end(), lineStart(firstVisibleLine()));
    scrollToHit(it == m_hitStarts.begin() ? hitCount() - 1 : static_cast<int>(it - m_hitStarts.begin()) - 1);
}

const std::vector<std::pair<int, int>>& CLoreView::marksOfHit(int hit) const {
    auto it = m_markCache.find(hit);
    if (it == m_markCache.end()) {
        if (m_markCache.size() >= kMarkCacheHits)
            m_markCache.clear();
        it = m_markCache.emplace(hit, m_markFinder(hit)).first;
    }
    return it->second;
}

std::vector<std::pair<int, int>> CLoreView::marksOnLine(int line) const {
    std::vector<std::pair<int, int>> out;
    if (!m_markFinder || m_hitStarts.empty() || line < 0 || line >= lineCount())
        return out;
    const int start = lineStart(line), end = lineEnd(line);
    // A hit's text ends in line breaks, so no line belongs to two hits.
    const auto it = std::upper_bound(m_hitStarts.begin(), m_hitStarts.end(), start);
    if (it == m_hitStarts.begin())
        return out;
    const int hit = static_cast<int>(it - m_hitStarts.begin()) - 1;
    const int base = m_hitStarts[static_cast<size_t>(hit)];
    for (const auto& [from, to] : marksOfHit(hit)) {
        const int f = std::max(base + from, start), t = std::min(base + to, end);
        if (t > f)
            out.emplace_back(f - start, t - start);
    }
    return out;
}

QTextCharFormat CLoreView::markFormat() const {
    // Amber as most finders use it, or green where the selection is itself yellowish.
    const bool dark = palette().color(QPalette::Base).lightness() < 128;
    QColor back = dark ? QColor(0x80, 0x5f, 0x00) : QColor(0xff, 0xdd, 0x55);
    const int selectionHue = palette().color(QPalette::Highlight).hslHue();
    if (selectionHue >= 0) {
        const int apart = std::abs(selectionHue - back.hslHue());
        if (std::min(apart, 360 - apart) < 45)
            back = dark ? QColor(0x1e, 0x6e, 0x32) : QColor(0x9e, 0xec, 0xa8);
    }
    QTextCharFormat format;
    format.setBackground(back);
    format.setForeground(dark ? QColor(Qt::white) : QColor(Qt::black));
    return format;
}

int CLoreView::lineEnd(int line) const {
    return lineEndOf(m_text, *m_lineStarts, static_cast<std::size_t>(line));
}

int CLoreView::lineOf(int position) const {
    const std::vector<int>& starts = *m_lineStarts;
    const auto it = std::upper_bound(starts.begin(), starts.end(), position);
    return std::max(0, static_cast<int>(it - starts.begin()) - 1);
}

int CLoreView::clampPosition(int position) const {
    position = std::clamp(position, 0, static_cast<int>(m_text.size()));
    return std::min(position, lineEnd(lineOf(position)));
}

QString CLoreView::lineText(int line) const {
    QString s = m_text.mid(lineStart(line), lineEnd(line) - lineStart(line));
    // Same length, so offsets in the drawn line are offsets in the text.
    s.replace(u'\r', QChar(kCarriageReturnMark));
    return s;
}

std::unique_ptr<QTextLayout> CLoreView::layoutLine(int line) const {
    auto layout = std::make_unique<QTextLayout>(lineText(line), m_drawFont);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine textLine = layout->createLine();
    if (textLine.isValid()) {
        textLine.setLineWidth(viewport()->width());
        textLine.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

int CLoreView::visibleLines() const {
    return std::max(1, (viewport()->height() - kTopMargin) / m_lineHeight);
}

int CLoreView::firstVisibleLine() const {
    return verticalScrollBar()->value();
}

void CLoreView::updateMetrics() {
    m_drawFont = font();
    // Without kerning and shaping a line is as wide as the sum of its characters' advances, which
    // lets the widest line be found without laying every line out.
    m_drawFont.setKerning(false);
    m_drawFont.setStyleStrategy(QFont::StyleStrategy(m_drawFont.styleStrategy() | QFont::PreferNoShaping));
    const QFontMetricsF fm(m_drawFont);
    m_lineHeight = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
    m_advance.clear();
    m_advanceTable.reset();
    m_widest = 0;
    m_widestValid = false;
    horizontalScrollBar()->setSingleStep(std::max(1, QFontMetrics(m_drawFont).averageCharWidth()));
}

// The sum of cached per-character advances over every line: one linear pass, no layout. Lines on
// screen are laid out for real as they are drawn, and growWidest takes their width if it is larger.
void CLoreView::measureWidest() {
    m_widestValid = true;
    m_widest = 0;
    if (m_text.isEmpty())
        return;
    // Unmeasured characters are NaN: it runs through the sum, so the fast loop needs no test per
    // character, and a line that comes out NaN is summed again, measuring what it lacks.
    if (m_advance.empty())
        m_advance.assign(0x10000, std::numeric_limits<float>::quiet_NaN());
    const QChar* text = m_text.constData();
    float* advance = m_advance.data();
    const QFontMetricsF fm(m_drawFont);
    float widest = 0;
    const int lines = lineCount();
    for (int line = 0; line < lines; ++line) {
        const int start = lineStart(line), end = lineEnd(line);
        float width = advanceSum(text, advance, start, end);
        if (std::isnan(width)) {
            for (int i = start; i < end; ++i) {
                const char16_t ch = text[i].unicode();
                if (std::isnan(advance[ch]))
                    advance[ch] =
                        ch == u'\t'
                            ? static_cast<float>(kTabStop)
                            : static_cast<float>(fm.horizontalAdvance(QChar(ch == u'\r' ? kCarriageReturnMark : ch)));
            }
            m_advanceTable.reset();
            width = advanceSum(text, advance, start, end);
        }
        widest = std::max(widest, width);
    }
    m_widest = widest;
}

void CLoreView::growWidest(qreal width) {
    if (width <= m_widest + 0.5)
        return;
    m_widest = width;
    // Called while painting: change the scroll bars afterwards, not inside the paint event.
    if (!m_rangePending) {
        m_rangePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_rangePending = false;
                updateScrollBars();
            },
            Qt::QueuedConnection);
    }
}

void CLoreView::updateScrollBars() {
    const int visible = visibleLines();
    QScrollBar* v = verticalScrollBar();
    // With hits, far enough for the last hit to reach the top.
    const int lastHitLine = m_hitStarts.empty() ? 0 : lineOf(m_hitStarts.back());
    v->setRange(0, std::max({0, lineCount() - visible, lastHitLine}));
    v->setPageStep(visible);
    v->setSingleStep(1);

    if (!m_widestValid)
        measureWidest();
    const int content = static_cast<int>(std::ceil(m_widest)) + 2 * kMargin + kCaretWidth;
    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width();
    h->setRange(0, std::max(0, content - width));
    h->setPageStep(std::max(1, width));
}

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
    if (textLine.naturalTextWidth() > m_widest + 0.5) {
        m_widest = textLine.naturalTextWidth();
        updateScrollBars();
    }
    const int x = static_cast<int>(textLine.cursorToX(m_caret - lineStart(line))) + kMargin;
    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width();
    // Jump a quarter of the pane, as the edit control does, rather than crawl a character at a time.
    if (x < h->value() + kMargin)
        h->setValue(x - kMargin - width / 4);
    else if (x + kCaretWidth > h->value() + width - kMargin)
        h->setValue(x + kCaretWidth + kMargin - width + width / 4);
}

int CLoreView::positionAt(const QPoint& pos) const {
    const int row = static_cast<int>(std::floor(qreal(pos.y() - kTopMargin) / m_lineHeight));
    const int line = std::clamp(firstVisibleLine() + row, 0, lineCount() - 1);
    const auto layout = layoutLine(line);
    const qreal x = pos.x() - kMargin + horizontalScrollBar()->value();
    return lineStart(line) + layout->lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
}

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
    const CharClass cls = classOf(m_text.at(at));
    if (cls == CharClass::Other)
        return {at, at + 1};
    int from = at, to = at + 1;
    while (from > start && classOf(m_text.at(from - 1)) == cls)
        --from;
    while (to < end && classOf(m_text.at(to)) == cls)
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
    if (isWord(m_text.at(p)))
        while (p < end && isWord(m_text.at(p)))
            ++p;
    else if (!m_text.at(p).isSpace())
        ++p;
    while (p < end && m_text.at(p).isSpace())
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
    while (p > start && m_text.at(p - 1).isSpace())
        --p;
    if (p > start && isWord(m_text.at(p - 1)))
        while (p > start && isWord(m_text.at(p - 1)))
            --p;
    else if (p > start)
        --p;
    return p;
}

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

void CLoreView::setSelection(int anchor, int caret) {
    m_anchor = clampPosition(anchor);
    m_caret = clampPosition(caret);
    m_preferredX = -1;
    viewport()->update();
}

void CLoreView::selectAll() {
    // Like the edit control: the caret goes to the end, the view stays where it is.
    m_anchor = 0;
    m_caret = static_cast<int>(m_text.size());
    m_preferredX = -1;
    viewport()->update();
}

QString CLoreView::selectedText() const {
    const int from = std::min(m_anchor, m_caret), to = std::max(m_anchor, m_caret);
    // Selections start and end outside line breaks, so every "\r\n" here is a whole break. One pass:
    // QString::replace moves the rest of the text for every batch of breaks, which a selection of a
    // million hits turns into minutes.
    QString s(to - from, Qt::Uninitialized);
    const QChar* in = m_text.constData() + from;
    const QChar* const end = m_text.constData() + to;
    QChar* out = s.data();
    for (; in < end; ++in)
        if (!(*in == u'\r' && in + 1 < end && in[1] == u'\n'))
            *out++ = *in;
    s.truncate(static_cast<int>(out - s.constData()));
    return s;
}

void CLoreView::copy() const {
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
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
    selectAllAction->setEnabled(!m_text.isEmpty());
    return menu;
}

bool CLoreView::event(QEvent* e) {
    // Keep Ctrl+C and Ctrl+A for the pane while it has the focus, whatever shortcuts the window has.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void CLoreView::paintEvent(QPaintEvent* e) {
    QPainter painter(viewport());
    const QRect clip = e->rect();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QBrush highlight = palette().brush(group, QPalette::Highlight);
    QTextCharFormat selectedFormat;
    selectedFormat.setBackground(highlight);
    selectedFormat.setForeground(palette().brush(group, QPalette::HighlightedText));
    const int selFrom = std::min(m_anchor, m_caret), selTo = std::max(m_anchor, m_caret);
    const qreal left = kMargin - horizontalScrollBar()->value();
    const int first = firstVisibleLine();
    const int firstRow = std::max(0, (clip.top() - kTopMargin) / m_lineHeight);
    const int lastRow = (clip.bottom() - kTopMargin) / m_lineHeight;
    const int breakMark = std::max(2, QFontMetrics(m_drawFont).horizontalAdvance(u' '));
    const QTextCharFormat marked = markFormat();

    if (!m_placeholder.isEmpty() && m_text.isEmpty()) {
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        painter.drawText(viewport()->rect().adjusted(kMargin, kTopMargin, -kMargin, -kTopMargin),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
        return;
    }
    painter.setPen(palette().color(group, QPalette::Text));
    for (int row = firstRow; row <= lastRow && first + row < lineCount(); ++row) {
        const int line = first + row;
        const int start = lineStart(line), end = lineEnd(line);
        const qreal y = kTopMargin + row * m_lineHeight;
        const auto layout = layoutLine(line);
        const QTextLine textLine = layout->lineAt(0);
        growWidest(textLine.naturalTextWidth());

        QList<QTextLayout::FormatRange> selections;
        // Marks first: the selection drawn after them covers them.
        for (const auto& [from, to] : marksOnLine(line))
            selections.append({from, to - from, marked});
        if (selFrom < selTo && selFrom <= end && selTo >= start) {
            const int from = std::max(selFrom, start), to = std::min(selTo, end);
            if (to > from)
                selections.append({from - start, to - from, selectedFormat});
            // A selected line break shows as a little highlight after the line, so empty lines show too.
            if (selTo > end && line + 1 < lineCount())
                painter.fillRect(QRectF(left + textLine.naturalTextWidth(), y, breakMark, m_lineHeight), highlight);
        }
        layout->draw(&painter, QPointF(left, y), selections);

        if (m_caretShown && hasFocus() && m_caret >= start && m_caret <= end)
            painter.fillRect(QRectF(left + textLine.cursorToX(m_caret - start), y, kCaretWidth, m_lineHeight),
                             palette().brush(group, QPalette::Text));
    }
}

void CLoreView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
}

void CLoreView::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        updateMetrics();
        updateScrollBars();
        viewport()->update();
    } else if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ActivationChange) {
        viewport()->update();
    }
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
            moveCaret(m_caret - (m_caret - 2 >= lineStart(line) && m_text.at(m_caret - 1).isLowSurrogate() ? 2 : 1),
                      extend);
        else
            moveCaret(line > 0 ? lineEnd(line - 1) : m_caret, extend);
    } else if (matches({QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar}, extend)) {
        m_preferredX = -1;
        if (!extend && from != to)
            moveCaret(to, false);
        else if (m_caret < lineEnd(line))
            moveCaret(m_caret + (m_caret + 1 < lineEnd(line) && m_text.at(m_caret).isHighSurrogate() ? 2 : 1), extend);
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
        moveCaret(static_cast<int>(m_text.size()), extend);
    } else if (e->modifiers() == Qt::ControlModifier && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
        // Scrolls by a line and leaves the caret where it is.
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (e->key() == Qt::Key_Up ? -1 : 1));
    } else {
        // Enter and Return above all: the window's default button (the search) takes them. Esc closes it.
        e->ignore();
    }
}

void CLoreView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_selecting = true;
    m_selectingWords = false;
    m_lastMousePos = e->position().toPoint();
    m_preferredX = -1;
    moveCaret(positionAt(m_lastMousePos), e->modifiers() & Qt::ShiftModifier);
}

void CLoreView::mouseMoveEvent(QMouseEvent* e) {
    if (!m_selecting || !(e->buttons() & Qt::LeftButton))
        return;
    m_lastMousePos = e->position().toPoint();
    const int pos = positionAt(m_lastMousePos);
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
    if (hasSelection() && clipboard->supportsSelection())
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
    m_selecting = true;
    m_selectingWords = true;
    m_anchor = from;
    m_preferredX = -1;
    moveCaret(to, true);
}

void CLoreView::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = createStandardContextMenu(this);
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
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash >= 2)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

void CLoreView::updateAutoScroll(const QPoint& pos) {
    if (viewport()->rect().contains(pos))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(kAutoScrollMs, this);
}

void CLoreView::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_blink.timerId()) {
        m_caretShown = !m_caretShown;
        const int row = lineOf(m_caret) - firstVisibleLine();
        viewport()->update(QRect(0, kTopMargin + row * m_lineHeight, viewport()->width(), m_lineHeight));
    } else if (e->timerId() == m_autoScroll.timerId()) {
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
        m_caret = clampPosition(positionAt(m_lastMousePos));
        viewport()->update();
    } else {
        QAbstractScrollArea::timerEvent(e);
    }
}

void CLoreView::scrollContentsBy(int, int) {
    viewport()->update();
}
