// The text pane: a read-only viewer that lays out only the lines on screen, so a search result of
// many megabytes shows at once. Text comes with "\r\n" line breaks; a lone carriage return is kept
// and drawn as a visible mark.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <vector>

class CLoreView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CLoreView(QWidget* parent = nullptr);

    // Replaces the whole content.
    void setDisplayText(const QString& text);
    // The content exactly as set: line breaks as "\r\n", a lone carriage return as itself.
    const QString& displayText() const { return m_text; }

    QString selectedText() const;
    void selectAll();
    void copy() const;

private:
    QString m_text;
};
