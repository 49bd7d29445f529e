// The status line under the tree: one label, seen at once even while a command still blocks the window.
#pragma once

#include <QString>

class QLabel;

class StatusLine {
public:
    explicit StatusLine(QLabel* label) : m_label(label) {}
    void show(const QString& text);
    QString text() const;

private:
    QLabel* m_label;
};
