/*
 * Checks what a paste or drop carries before the base class inserts it.
 */
#include "app/widgets/PlainTextEdit.h"

#include <QMimeData>

void PlainTextEdit::insertFromMimeData(const QMimeData* source) {
    if (!source || source->formats().isEmpty() || !canInsertFromMimeData(source))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}
