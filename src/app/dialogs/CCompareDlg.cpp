#include "app/dialogs/CCompareDlg.h"

#include "app/text/Cp1251.h"
#include "db/LineDiff.h"
#include "db/LoreFormatter.h"
#include "db/SameLore.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>

namespace {

QPlainTextEdit* sidePane(QWidget* parent, const char* name) {
    auto* pane = new QPlainTextEdit(parent);
    pane->setObjectName(QString::fromLatin1(name));
    pane->setReadOnly(true);
    // Wrapping would give a long row several screen lines in one pane and push it out of step with
    // the other.
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    return pane;
}

// A changed word within a row: its row, and where it stands in the row's text.
struct WordMark {
    int row = 0;
    hoardex::Word word;
};

// The differing rows in a light colour, and the changed words within them in a stronger one.
void markRows(QPlainTextEdit* pane, const QList<int>& rows, const QList<WordMark>& words, const QColor& rowColour,
              const QColor& wordColour) {
    // Extra selections are painted over the document without changing its text, so leftText() and
    // rightText() are unaffected.
    QList<QTextEdit::ExtraSelection> marks;
    for (const int row : rows) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(pane->document()->findBlockByNumber(row));
        mark.format.setBackground(rowColour);
        // Colours the row across the whole pane, so an empty row facing an unmatched line is
        // visible too.
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks.append(mark);
    }
    // Added after the rows so that the stronger word colour is painted on top of the row colour.
    for (const WordMark& word : words) {
        QTextEdit::ExtraSelection mark;
        // Code page 1251 is one byte a character, so byte offsets are character offsets.
        const int start = pane->document()->findBlockByNumber(word.row).position() + static_cast<int>(word.word.start);
        mark.cursor = QTextCursor(pane->document());
        mark.cursor.setPosition(start);
        // KeepAnchor turns the move into a selection. In a row starting at position 120, a word
        // with start 5 and size 3 covers positions 125 up to 128.
        mark.cursor.setPosition(start + static_cast<int>(word.word.size), QTextCursor::KeepAnchor);
        mark.format.setBackground(wordColour);
        marks.append(mark);
    }
    pane->setExtraSelections(marks);
}

} // namespace

CCompareDlg::CCompareDlg(const std::string& left, const QString& leftCaption, const std::string& right,
                         const QString& rightCaption, QWidget* parent, const hoardex::GameShape& shape)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CCompareDlg"));
    setWindowTitle(QStringLiteral("Сравнение"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 500);

    // Each text as a player reads it, so that spaces and line ends alone neither break a line elsewhere nor mark it,
    // and from its object start, as the add tells the same text from another.
    // A shape laid out by its fields reads its runs of spaces (a list line's indent), so they stay.
    const auto shown = [&shape](const std::string& line) {
        const std::string_view from = hoardex::fromObjectStart(line, shape.objectStart);
        return shape.layout == hoardex::GameShape::Layout::Fields
                   ? hoardex::formatLore(std::string(from), shape)
                   : hoardex::formatLore(hoardex::readableLore(from), shape);
    };
    const std::string leftShown = shown(left);
    const std::string rightShown = shown(right);
    const std::vector<std::string_view> leftLines = hoardex::splitLines(leftShown, "\r\n");
    const std::vector<std::string_view> rightLines = hoardex::splitLines(rightShown, "\r\n");
    QStringList leftRows;
    QStringList rightRows;
    QList<WordMark> leftMarks;
    QList<WordMark> rightMarks;
    for (const hoardex::DiffRow& row : hoardex::diffLines(leftLines, rightLines)) {
        const int at = static_cast<int>(leftRows.size());
        if (!row.same)
            m_differing.append(at);
        if (!row.same && row.left >= 0 && row.right >= 0) {
            const std::string_view l = leftLines[static_cast<std::size_t>(row.left)];
            const std::string_view r = rightLines[static_cast<std::size_t>(row.right)];
            const hoardex::WordDiff words = hoardex::differingWords(l, r);
            for (const hoardex::Word& word : words.left) {
                leftMarks.append({at, word});
                m_leftWords.append(cp1251::decode(l.substr(word.start, word.size)));
            }
            for (const hoardex::Word& word : words.right) {
                rightMarks.append({at, word});
                m_rightWords.append(cp1251::decode(r.substr(word.start, word.size)));
            }
        }
        leftRows.append(row.left < 0 ? QString() : cp1251::decode(leftLines[static_cast<std::size_t>(row.left)]));
        rightRows.append(row.right < 0 ? QString() : cp1251::decode(rightLines[static_cast<std::size_t>(row.right)]));
    }

    auto* grid = new QGridLayout(this);
    auto* leftLabel = new QLabel(leftCaption, this);
    leftLabel->setObjectName(QStringLiteral("compareLeftCaption"));
    auto* rightLabel = new QLabel(rightCaption, this);
    rightLabel->setObjectName(QStringLiteral("compareRightCaption"));
    m_left = sidePane(this, "compareLeft");
    m_right = sidePane(this, "compareRight");
    m_left->setPlainText(leftRows.join(QLatin1Char('\n')));
    m_right->setPlainText(rightRows.join(QLatin1Char('\n')));
    markRows(m_left, m_differing, leftMarks, QColor(255, 220, 220), QColor(255, 150, 150));
    markRows(m_right, m_differing, rightMarks, QColor(220, 255, 220), QColor(140, 230, 140));
    // Rows stay side by side while either pane scrolls.
    connect(m_left->verticalScrollBar(), &QScrollBar::valueChanged, m_right->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_right->verticalScrollBar(), &QScrollBar::valueChanged, m_left->verticalScrollBar(),
            &QScrollBar::setValue);

    auto* summary = new QLabel(m_differing.isEmpty() ? QStringLiteral("Тексты совпадают.")
                                                     : QStringLiteral("Различных строк: %1").arg(m_differing.size()),
                               this);
    summary->setObjectName(QStringLiteral("compareSummary"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("buttonClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    grid->addWidget(leftLabel, 0, 0);
    grid->addWidget(rightLabel, 0, 1);
    grid->addWidget(m_left, 1, 0);
    grid->addWidget(m_right, 1, 1);
    grid->addWidget(summary, 2, 0);
    grid->addWidget(close, 2, 1, Qt::AlignRight);
}

QString CCompareDlg::leftText() const {
    // Includes the empty rows put in for alignment, so this is the text as shown and not the
    // constructor's input.
    return m_left->toPlainText();
}

QString CCompareDlg::rightText() const {
    return m_right->toPlainText();
}
