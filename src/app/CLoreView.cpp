// Placeholder: replaced by the real viewer.
#include "CLoreView.h"

#include <QApplication>
#include <QClipboard>

CLoreView::CLoreView(QWidget* parent) : QAbstractScrollArea(parent) {}
void CLoreView::setDisplayText(const QString& text) {
    m_text = text;
    // The scroll area's content is painted on its viewport, so the repaint is requested there;
    // update() schedules it rather than painting at once.
    viewport()->update();
}
QString CLoreView::selectedText() const { return {}; }
void CLoreView::selectAll() {}
void CLoreView::copy() const { QApplication::clipboard()->setText(selectedText()); }
