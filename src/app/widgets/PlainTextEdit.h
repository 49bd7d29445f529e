// A plain text box that a paste of nothing leaves alone.
#pragma once

#include <QPlainTextEdit>

// Qt 6.4's text control crashes when it is given clipboard data without a single format, which is
// what a clipboard emptied by a closing program holds; such a paste, or a drop, does nothing here.
class PlainTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void insertFromMimeData(const QMimeData* source) override;
};
