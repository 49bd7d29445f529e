// The text pane: its text and line index, the hits and their marks, the scroll bars and the drawing.
#include "app/widgets/CLoreView.h"

#include "app/text/Cp1251.h"
#include "app/widgets/Legible.h"
#include "app/widgets/LoreViewMargins.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringView>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace loreview;

namespace {

// Marks of this many hits are kept; more are found again when drawn.
constexpr std::size_t kMarkCacheHits = 256;

// Widths of a tab as QTextLayout lays it out by default: the next stop of 80 pixels.
constexpr qreal kTabStop = 80;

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

namespace loreview {

// One pass; indexOf finds the line feeds with vector instructions.
std::vector<int> lineStartsOf(const QString& text) {
    std::vector<int> starts;
    starts.push_back(0);
    const QStringView view(text);
    for (qsizetype at = view.indexOf(u'\n'); at >= 0; at = view.indexOf(u'\n', at + 1))
        starts.push_back(static_cast<int>(at + 1));
    return starts;
}

} // namespace loreview

namespace {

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

} // namespace

namespace loreview {

// Where line `line` ends, before its line feed and a carriage return in front of it.
int lineEndOf(const QString& text, const std::vector<int>& starts, std::size_t line) {
    if (line + 1 >= starts.size())
        return static_cast<int>(text.size());
    int end = starts[line + 1] - 1;
    if (end > starts[line] && text.at(end - 1) == u'\r')
        --end;
    return end;
}

} // namespace loreview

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
QColor CLoreView::placeholderColour() const {
    return legibleOn(palette().color(QPalette::Disabled, QPalette::Text), palette().color(QPalette::Base));
}

void CLoreView::setPlaceholderText(const QString& text) {
    m_placeholder = text;
    viewport()->update();
}

void CLoreView::setDisplayText(TextLayout layout) {
    m_placeholder.clear();
    if (hitCount() > 0) {
        const int top = firstVisibleLine(), hit = std::max(0, hitOfLine(top));
        emit hitsLeaving(hit, top - firstLineOfHit(hit));
    }
    clearPieces();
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
    clearPieces();
    m_hitStarts = std::move(starts);
    m_markFinder = std::move(marks);
    m_markCache.clear();
    updateScrollBars();
    viewport()->update();
}

void CLoreView::scrollToHit(int hit) {
    if (hit < 0 || hit >= hitCount())
        return;
    const int start = clampPosition(hitStart(hit));
    m_anchor = m_caret = start;
    m_preferredX = -1;
    scrollToLine(firstLineOfHit(hit));
    makePiecesOnScreen();
    horizontalScrollBar()->setValue(0);
    restartBlink();
    viewport()->update();
}

void CLoreView::scrollToLine(int line) {
    verticalScrollBar()->setValue(line);
    makePiecesOnScreen();
}

void CLoreView::scrollToHitLine(int hit, int lineInHit) {
    if (hit >= 0 && hit < hitCount()) {
        // The hit made first: its lines are then its own, not a guess.
        scrollToLine(firstLineOfHit(hit));
        if (m_pieces)
            madePiece(hit);
        scrollToLine(firstLineOfHit(hit) + lineInHit);
    }
}

void CLoreView::nextHit() {
    if (hitCount() == 0)
        return;
    // The first hit that starts below the top line.
    const int top = firstVisibleLine();
    const int hit = hitOfLine(top) + 1;
    scrollToHit(hit < hitCount() && firstLineOfHit(hit) > top ? hit : 0);
}

void CLoreView::previousHit() {
    if (hitCount() == 0)
        return;
    // The last hit that starts above the top line.
    const int top = firstVisibleLine();
    int hit = hitOfLine(top);
    if (hit >= 0 && firstLineOfHit(hit) >= top)
        --hit;
    scrollToHit(hit >= 0 ? hit : hitCount() - 1);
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
    if (!m_markFinder || hitCount() == 0 || line < 0 || line >= lineCount())
        return out;
    const int start = lineStart(line), end = lineEnd(line);
    // A hit's text ends in line breaks, so no line belongs to two hits.
    const int hit = hitOfLine(line);
    if (hit < 0)
        return out;
    const int base = hitStart(hit);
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

int CLoreView::clampPosition(int position) const {
    position = std::clamp(position, 0, textLength());
    return std::min(position, lineEnd(lineOf(position)));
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
    m_widest = m_text.isEmpty() ? 0 : widestLine(m_text, *m_lineStarts);
}

float CLoreView::widestLine(const QString& text, const std::vector<int>& starts) {
    // Unmeasured characters are NaN: it runs through the sum, so the fast loop needs no test per
    // character, and a line that comes out NaN is summed again, measuring what it lacks.
    if (m_advance.empty())
        m_advance.assign(0x10000, std::numeric_limits<float>::quiet_NaN());
    const QChar* chars = text.constData();
    float* advance = m_advance.data();
    const QFontMetricsF fm(m_drawFont);
    float widest = 0;
    for (std::size_t line = 0; line < starts.size(); ++line) {
        const int start = starts[line], end = lineEndOf(text, starts, line);
        float width = advanceSum(chars, advance, start, end);
        if (std::isnan(width)) {
            for (int i = start; i < end; ++i) {
                const char16_t ch = chars[i].unicode();
                if (std::isnan(advance[ch]))
                    advance[ch] =
                        ch == u'\t'
                            ? static_cast<float>(kTabStop)
                            : static_cast<float>(fm.horizontalAdvance(QChar(ch == u'\r' ? kCarriageReturnMark : ch)));
            }
            m_advanceTable.reset();
            width = advanceSum(chars, advance, start, end);
        }
        widest = std::max(widest, width);
    }
    return widest;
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
    const int lastHitLine = hitCount() == 0 ? 0 : firstLineOfHit(hitCount() - 1);
    v->setRange(0, std::max({0, lineCount() - visible, lastHitLine}));
    v->setPageStep(visible);
    v->setSingleStep(1);

    if (!m_widestValid && !m_pieces)
        measureWidest();
    const int content = static_cast<int>(std::ceil(m_widest)) + 2 * kMargin + kCaretWidth;
    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width();
    h->setRange(0, std::max(0, content - width));
    h->setPageStep(std::max(1, width));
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
    makePiecesOnScreen();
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

    if (!m_placeholder.isEmpty() && textLength() == 0) {
        painter.setPen(placeholderColour());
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

void CLoreView::scrollContentsBy(int, int) {
    viewport()->update();
}
