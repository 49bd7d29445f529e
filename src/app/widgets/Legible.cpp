#include "app/widgets/Legible.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

double luminance(const QColor& colour) {
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QColor mix(const QColor& from, const QColor& to, double share) {
    const QColor a = from.toRgb(), b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * share),
                            float(a.greenF() + (b.greenF() - a.greenF()) * share),
                            float(a.blueF() + (b.blueF() - a.blueF()) * share));
}

class TitleFit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isWindow() && !window->windowTitle().isEmpty() &&
                !(window->windowFlags() & Qt::FramelessWindowHint) && window->windowType() != Qt::ToolTip &&
                window->windowType() != Qt::Popup) {
                const int needed = titleWidthNeeded(window->windowTitle());
                if (window->minimumWidth() < needed && window->maximumWidth() >= needed)
                    window->setMinimumWidth(needed);
                if (window->width() < needed)
                    window->resize(needed, window->height());
            }
        }
        return false;
    }
};

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor legibleOn(const QColor& wanted, const QColor& background, double ratio) {
    if (contrastRatio(wanted, background) >= ratio)
        return wanted;
    const QColor end = contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                                    : QColor(Qt::white);
    for (int step = 1; step <= 20; ++step) {
        const QColor moved = mix(wanted, end, step / 20.0);
        if (contrastRatio(moved, background) >= ratio)
            return moved;
    }
    return end;
}

ElidingLabel::ElidingLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), m_mode(mode) {}

QString ElidingLabel::shownText() const {
    return fontMetrics().elidedText(text(), m_mode, contentsRect().width());
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

int titleWidthNeeded(const QString& title) {
    QFont bold = QApplication::font();
    bold.setBold(true); // as most title bars draw it
    const QFontMetrics metrics(bold);
    // The icon and the three buttons of a title bar are about two lines high each.
    return metrics.horizontalAdvance(title) + 8 * metrics.height();
}

void keepTitlesWhole(QObject* application) {
    application->installEventFilter(new TitleFit(application));
}
