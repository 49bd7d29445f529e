// The text pane's text: the plain text with its line index, or pieces made as they come near the screen, whose
// lengths and lines are guessed until they are made.
#include "app/widgets/CLoreView.h"

#include "app/widgets/LoreViewMargins.h"

#include <QScrollBar>
#include <algorithm>
#include <cmath>

using namespace loreview;

namespace {

// Pieces spread over the text made first, for the guess of the others' lengths and lines.
constexpr int kSampledPieces = 64;
// Made pieces kept; past that, those far from the screen are forgotten and made again when needed.
constexpr std::size_t kKeptPieces = 2048;
// Pieces kept either side of the screen when the others are forgotten.
constexpr int kKeptAround = 256;

} // namespace

void CLoreView::clearPieces() {
    m_pieces.reset();
    m_pieceLengths.assign({});
    m_pieceBreaks.assign({});
    m_pieceSettled.clear();
    m_madePieces.clear();
}

void CLoreView::setPieces(std::shared_ptr<const LorePieces> pieces, MarkFinder marks) {
    // No pieces are the empty text.
    if (pieces && pieces->count() == 0)
        pieces.reset();
    // Made first, so that a piece that cannot be made leaves the pane as it was.
    const int count = pieces ? pieces->count() : 0;
    std::vector<int> hints(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        hints[static_cast<std::size_t>(i)] = std::max(1, pieces->sizeHint(i));
    std::unordered_map<int, MadePiece> sample;
    std::int64_t sampleHints = 0, sampleLength = 0, sampleBreaks = 0;
    const int step = std::max(1, count / kSampledPieces);
    for (int i = 0; i < count; i += step) {
        MadePiece piece{pieces->text(i), {}};
        piece.lineStarts = lineStartsOf(piece.text);
        sampleHints += hints[static_cast<std::size_t>(i)];
        sampleLength += piece.text.size();
        sampleBreaks += static_cast<std::int64_t>(piece.lineStarts.size()) - 1;
        sample.emplace(i, std::move(piece));
    }
    // Each piece not made is guessed as long, and as many lines, as the sample's for its measure.
    const double lengthPerHint = sampleHints > 0 ? double(sampleLength) / double(sampleHints) : 1;
    const double breaksPerHint = sampleHints > 0 ? double(sampleBreaks) / double(sampleHints) : 0;
    std::vector<int> lengths(static_cast<std::size_t>(count)), breaks(static_cast<std::size_t>(count));
    std::vector<bool> settled(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (const auto it = sample.find(i); it != sample.end()) {
            lengths[at] = static_cast<int>(it->second.text.size());
            breaks[at] = static_cast<int>(it->second.lineStarts.size()) - 1;
            settled[at] = true;
        } else {
            const double hint = hints[at];
            // Every piece ends in a line feed: at least one, and a line is at least its break.
            breaks[at] = std::max(1, static_cast<int>(std::lround(hint * breaksPerHint)));
            lengths[at] = std::max(breaks[at], static_cast<int>(std::lround(hint * lengthPerHint)));
        }
    }

    PieceSums lengthSums, breakSums;
    lengthSums.assign(std::move(lengths));
    breakSums.assign(std::move(breaks));
    auto noLines = std::make_shared<const std::vector<int>>(1, 0);

    // Nothing below allocates: a failure above left the pane as it was.
    m_placeholder.clear();
    if (hitCount() > 0) {
        const int top = firstVisibleLine(), hit = std::max(0, hitOfLine(top));
        emit hitsLeaving(hit, top - firstLineOfHit(hit));
    }
    m_hitStarts.clear();
    m_text.clear();
    m_lineStarts = std::move(noLines);
    m_pieces = std::move(pieces);
    m_pieceLengths = std::move(lengthSums);
    m_pieceBreaks = std::move(breakSums);
    m_pieceSettled = std::move(settled);
    m_madePieces = std::move(sample);
    m_markFinder = std::move(marks);
    m_markCache.clear();

    m_anchor = m_caret = 0;
    m_preferredX = -1;
    m_selecting = m_selectingWords = false;
    m_autoScroll.stop();
    m_widest = 0;
    m_widestValid = true;
    for (const auto& [i, piece] : m_madePieces)
        m_widest = std::max<qreal>(m_widest, widestLine(piece.text, piece.lineStarts));
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    makePiecesOnScreen();
    restartBlink();
    viewport()->update();
}

QString CLoreView::displayText() const {
    if (!m_pieces)
        return m_text;
    QString text;
    text.reserve(textLength());
    for (int i = 0; i < m_pieces->count(); ++i)
        text += madePiece(i).text;
    return text;
}

int CLoreView::textLength() const {
    return m_pieces ? static_cast<int>(m_pieceLengths.total()) : static_cast<int>(m_text.size());
}

int CLoreView::lineCount() const {
    return m_pieces ? static_cast<int>(m_pieceBreaks.total()) + 1 : static_cast<int>(m_lineStarts->size());
}

int CLoreView::hitCount() const {
    return m_pieces ? m_pieces->count() : static_cast<int>(m_hitStarts.size());
}

int CLoreView::hitStart(int hit) const {
    return m_pieces ? pieceStart(hit) : m_hitStarts[static_cast<std::size_t>(hit)];
}

int CLoreView::firstLineOfHit(int hit) const {
    return m_pieces ? pieceFirstLine(hit) : lineOf(m_hitStarts[static_cast<std::size_t>(hit)]);
}

int CLoreView::hitOfLine(int line) const {
    if (m_pieces)
        return m_pieces->count() > 0 ? pieceOfLine(line) : -1;
    const auto it = std::upper_bound(m_hitStarts.begin(), m_hitStarts.end(), lineStart(line));
    return static_cast<int>(it - m_hitStarts.begin()) - 1;
}

int CLoreView::pieceOfLine(int line) const {
    return static_cast<int>(m_pieceBreaks.pieceAt(std::max(0, line)));
}

int CLoreView::pieceOfPosition(int position) const {
    return static_cast<int>(m_pieceLengths.pieceAt(std::max(0, position)));
}

const CLoreView::MadePiece& CLoreView::madePiece(int piece) const {
    if (const auto it = m_madePieces.find(piece); it != m_madePieces.end())
        return it->second;
    MadePiece made{m_pieces->text(piece), {}};
    made.lineStarts = lineStartsOf(made.text);
    auto* self = const_cast<CLoreView*>(this);
    self->growWidest(self->widestLine(made.text, made.lineStarts));
    if (!m_pieceSettled[static_cast<std::size_t>(piece)])
        self->settlePiece(piece, static_cast<int>(made.text.size()), static_cast<int>(made.lineStarts.size()) - 1);
    return m_madePieces.emplace(piece, std::move(made)).first->second;
}

void CLoreView::settlePiece(int piece, int length, int breaks) {
    const auto at = static_cast<std::size_t>(piece);
    m_pieceSettled[at] = true;
    const int start = pieceStart(piece), oldLength = m_pieceLengths.value(at);
    const int firstLine = pieceFirstLine(piece), oldBreaks = m_pieceBreaks.value(at);
    // What stands after the piece moves with it; what stood inside it (only its start, or the end of the text)
    // stays as far into it as it can.
    const auto move = [&](int& position) {
        if (position >= start + oldLength)
            position += length - oldLength;
        else if (position > start)
            position = start + std::min(position - start, length);
    };
    move(m_caret);
    move(m_anchor);
    move(m_wordAnchorStart);
    move(m_wordAnchorEnd);
    int top = firstVisibleLine();
    if (top >= firstLine + oldBreaks)
        top += breaks - oldBreaks;
    else if (top > firstLine)
        top = firstLine + std::min(top - firstLine, breaks);
    m_pieceLengths.set(at, length);
    m_pieceBreaks.set(at, breaks);
    updateScrollBars();
    if (top != firstVisibleLine())
        verticalScrollBar()->setValue(top);
}

void CLoreView::makePiecesOnScreen() {
    if (!m_pieces || m_pieces->count() == 0)
        return;
    const int page = visibleLines();
    const auto range = [&] {
        const int top = firstVisibleLine();
        return std::pair(pieceOfLine(top - page), pieceOfLine(top + 2 * page));
    };
    if (m_madePieces.size() > kKeptPieces) {
        const auto [first, last] = range();
        // Copied into the lambda: clang before 16 cannot capture a structured binding.
        std::erase_if(m_madePieces, [first = first, last = last](const auto& made) {
            return made.first < first - kKeptAround || made.first > last + kKeptAround;
        });
    }
    // Each piece made moves what follows it, so the range is found again after each.
    for (;;) {
        const auto [first, last] = range();
        int piece = first;
        while (piece <= last && m_madePieces.count(piece) > 0)
            ++piece;
        if (piece > last)
            break;
        madePiece(piece);
    }
}

int CLoreView::lineStart(int line) const {
    if (!m_pieces)
        return (*m_lineStarts)[static_cast<std::size_t>(line)];
    const int piece = pieceOfLine(line);
    const bool madeBefore = m_madePieces.count(piece) > 0;
    const MadePiece& made = madePiece(piece);
    // Made now, the piece may have fewer lines than were guessed: the line is then in a later one.
    const int inPiece = line - pieceFirstLine(piece);
    if (!madeBefore && inPiece >= static_cast<int>(made.lineStarts.size()) - 1 && piece + 1 < m_pieces->count())
        return lineStart(line);
    return pieceStart(piece) + made.lineStarts[static_cast<std::size_t>(
                                   std::clamp(inPiece, 0, static_cast<int>(made.lineStarts.size()) - 1))];
}

int CLoreView::lineEnd(int line) const {
    if (!m_pieces)
        return lineEndOf(m_text, *m_lineStarts, static_cast<std::size_t>(line));
    const int piece = pieceOfLine(line);
    const bool madeBefore = m_madePieces.count(piece) > 0;
    const MadePiece& made = madePiece(piece);
    const int inPiece = line - pieceFirstLine(piece);
    if (!madeBefore && inPiece >= static_cast<int>(made.lineStarts.size()) - 1 && piece + 1 < m_pieces->count())
        return lineEnd(line);
    return pieceStart(piece) +
           lineEndOf(made.text, made.lineStarts,
                     static_cast<std::size_t>(std::clamp(inPiece, 0, static_cast<int>(made.lineStarts.size()) - 1)));
}

int CLoreView::lineOf(int position) const {
    if (!m_pieces) {
        const std::vector<int>& starts = *m_lineStarts;
        const auto it = std::upper_bound(starts.begin(), starts.end(), position);
        return std::max(0, static_cast<int>(it - starts.begin()) - 1);
    }
    const int piece = pieceOfPosition(position);
    const MadePiece& made = madePiece(piece);
    const int inPiece = std::clamp(position - pieceStart(piece), 0, static_cast<int>(made.text.size()));
    const auto it = std::upper_bound(made.lineStarts.begin(), made.lineStarts.end(), inPiece);
    return pieceFirstLine(piece) + std::max(0, static_cast<int>(it - made.lineStarts.begin()) - 1);
}

QChar CLoreView::charAt(int position) const {
    if (!m_pieces)
        return m_text.at(position);
    const int piece = pieceOfPosition(position);
    const MadePiece& made = madePiece(piece);
    const int inPiece = position - pieceStart(piece);
    return inPiece >= 0 && inPiece < made.text.size() ? made.text.at(inPiece) : QChar(u'\n');
}

QString CLoreView::lineText(int line) const {
    const int start = lineStart(line), end = lineEnd(line);
    QString s;
    if (!m_pieces) {
        s = m_text.mid(start, end - start);
    } else {
        const int piece = pieceOfPosition(start);
        s = madePiece(piece).text.mid(start - pieceStart(piece), end - start);
    }
    // Same length, so offsets in the drawn line are offsets in the text.
    s.replace(u'\r', QChar(kCarriageReturnMark));
    return s;
}
