// The text pane: a read-only viewer that lays out only the lines on screen, so a search result of
// many megabytes shows at once. Text comes with "\r\n" line breaks; a lone carriage return is kept
// and drawn as a visible mark.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QTextLayout;

class CLoreView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CLoreView(QWidget* parent = nullptr);
    ~CLoreView() override;

    // Replaces the whole content; scrolls to the top and clears the selection.
    void setDisplayText(const QString& text);
    // The content exactly as set: line breaks as "\r\n", a lone carriage return as itself.
    const QString& displayText() const { return m_text; }

    // The selection with each line break as "\n" (the clipboard of Windows turns it into "\r\n");
    // a lone carriage return stays one.
    QString selectedText() const;
    bool hasSelection() const { return m_anchor != m_caret; }
    void selectAll();
    void copy() const;
    // "Копировать" and "Выделить все", as the context menu shows them; the caller owns the menu.
    class QMenu* createStandardContextMenu(QWidget* parent = nullptr);

    // Lines as shown: "\r\n" and a lone "\n" break a line. Always at least one.
    int lineCount() const { return static_cast<int>(m_lineStarts.size()); }
    // Caret and selection anchor as offsets into displayText().
    int caretPosition() const { return m_caret; }
    int anchorPosition() const { return m_anchor; }
    // Selects [anchor, caret) or [caret, anchor); positions inside a line break move to its start.
    void setSelection(int anchor, int caret);
    int firstVisibleLine() const;

    // The mark a lone carriage return is drawn as.
    static constexpr char16_t kCarriageReturnMark = u'\u240D';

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
    int lineStart(int line) const { return m_lineStarts[static_cast<size_t>(line)]; }
    int lineEnd(int line) const; // end of the line's text, before its break
    int lineOf(int position) const;
    int clampPosition(int position) const;
    QString lineText(int line) const; // as drawn: a lone carriage return replaced by the mark
    std::unique_ptr<QTextLayout> layoutLine(int line) const;

    int lineHeight() const { return m_lineHeight; }
    int visibleLines() const; // lines that fit whole, at least one
    void updateMetrics();
    void updateScrollBars();
    void measureWidest();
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

    QString m_text;
    // Offset of the first character of each line; the line's break, if any, ends just before the next.
    std::vector<int> m_lineStarts{0};

    int m_anchor = 0;
    int m_caret = 0;
    qreal m_preferredX = -1; // kept while moving up and down, so the caret returns to its column

    QFont m_drawFont; // the widget's font without kerning or shaping, so widths add up per character
    int m_lineHeight = 1;
    // Advance of each UTF-16 unit in m_drawFont, filled as characters turn up; negative = not measured.
    std::vector<float> m_advance;
    qreal m_widest = 0;         // widest line known so far, in pixels
    bool m_widestValid = false; // m_widest covers every line
    bool m_rangePending = false;

    bool m_selecting = false;
    bool m_selectingWords = false;
    int m_wordAnchorStart = 0, m_wordAnchorEnd = 0;
    QPoint m_lastMousePos;
    QBasicTimer m_autoScroll;
    QBasicTimer m_blink;
    bool m_caretShown = false;
};
