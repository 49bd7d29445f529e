// Two objects' lore side by side, each broken at the keywords as in the pane, the differing lines marked and,
// within a changed line, the words that changed.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "db/GameShape.h"

class QPlainTextEdit;

class CCompareDlg : public QDialog {
    Q_OBJECT
public:
    // `left` and `right` are object lines in code page 1251, of `shape`; the captions say whose each is.
    CCompareDlg(const std::string& left, const QString& leftCaption, const std::string& right,
                const QString& rightCaption, QWidget* parent = nullptr,
                const hoardex::GameShape& shape = hoardex::defaultGameShape());

    // The rows where the two sides differ, and the words marked on each side in order, for tests.
    const QList<int>& differingRows() const { return m_differing; }
    const QStringList& leftChangedWords() const { return m_leftWords; }
    const QStringList& rightChangedWords() const { return m_rightWords; }
    QString leftText() const;
    QString rightText() const;

private:
    QPlainTextEdit* m_left = nullptr;
    QPlainTextEdit* m_right = nullptr;
    QList<int> m_differing;
    QStringList m_leftWords;
    QStringList m_rightWords;
};
