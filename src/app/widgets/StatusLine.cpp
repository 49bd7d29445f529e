#include "app/widgets/StatusLine.h"

#include <QLabel>

void StatusLine::show(const QString& text) {
    m_label->setText(text);
    m_label->setToolTip(text); // a long path runs past the status line's end
    m_label->repaint();        // seen while the handler still blocks the window
}

QString StatusLine::text() const {
    return m_label->text();
}
