#include "app/widgets/CValueChart.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kMargin = 6;
} // namespace

CValueChart::CValueChart(QWidget* parent) : QWidget(parent) {
    // Without tracking, move events arrive only while a button is held, and the hover would not
    // follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CValueChart::setBins(hoardex::ValueBins bins) {
    m_bins = std::move(bins);
    // Starts from 0 so that an earlier, higher maximum does not scale the new bars; it stays 0
    // when there are no bins or all counts are 0.
    m_most = 0;
    for (const hoardex::ValueBin& bin : m_bins.bins)
        m_most = std::max(m_most, bin.count);
    // The old index belongs to the old bins and may lie past the end of the new ones.
    m_hover = -1;
    update();
}

QString CValueChart::binText(const hoardex::ValueBin& bin, bool grouped) {
    // A minus sign, not a hyphen, and «…» between the ends, so «−50…−41» reads as a range of negative numbers.
    const auto number = [](const std::string& text) {
        QString shown = QString::fromStdString(text);
        if (shown.startsWith(QLatin1Char('-')))
            shown[0] = QChar(0x2212);
        return shown;
    };
    if (!grouped || bin.lowText == bin.highText)
        return number(bin.lowText);
    return number(bin.lowText) + QChar(0x2026) + number(bin.highText);
}

QSize CValueChart::sizeHint() const {
    return {420, 200};
}

QSize CValueChart::minimumSizeHint() const {
    return {160, 100};
}

QRect CValueChart::plotArea() const {
    // With a widget 200 high and a text line of 16, the top gives up 22 and the bottom 38, which
    // leaves 140 for the bars.
    const int line = fontMetrics().height();
    // A line above the bars for their counts, two below for their values.
    return rect().adjusted(kMargin, kMargin + line, -kMargin, -kMargin - 2 * line);
}

QRect CValueChart::barRect(int bar) const {
    const int count = static_cast<int>(m_bins.bins.size());
    // A maximum of 0 has to stop here, as the height below is divided by it.
    if (bar < 0 || bar >= count || m_most == 0)
        return {};
    const QRect area = plotArea();
    const double slot = static_cast<double>(area.width()) / count;
    // Both edges come from the same product, so neighbouring columns meet without gaps or drift:
    // 100 pixels for 8 bars gives edges at 0, 12, 25, 37, 50.
    const int left = area.left() + static_cast<int>(slot * bar);
    const int right = area.left() + static_cast<int>(slot * (bar + 1));
    // A column 25 wide gets a gap of 4, so its bar starts 2 pixels in and is 21 wide.
    const int gap = std::max(1, (right - left) / 6);
    const std::size_t value = m_bins.bins[static_cast<std::size_t>(bar)].count;
    // A count that is not 0 stays visible: 1 of 1000 in 140 pixels would round down to nothing,
    // and gets 2.
    const int height = std::max(
        value ? 2 : 0, static_cast<int>(area.height() * static_cast<double>(value) / static_cast<double>(m_most)));
    // QRect's bottom() is top + height - 1, so the + 1 puts the bar's last row on the area's last
    // row.
    return QRect(left + gap / 2, area.bottom() - height + 1, std::max(1, right - left - gap), height);
}

int CValueChart::barAt(const QPoint& point) const {
    const QRect area = plotArea();
    const int count = static_cast<int>(m_bins.bins.size());
    // An area without width refuses every x here, because right() is then less than left(), so the
    // division below does not meet a zero.
    if (count == 0 || point.x() < area.left() || point.x() > area.right() || point.y() < rect().top() ||
        point.y() > area.bottom())
        return -1;
    // The whole column of a bar takes the click, so a low bar is as easy to hit as a high one.
    const int bar = static_cast<int>(static_cast<double>(point.x() - area.left()) * count / area.width());
    return std::clamp(bar, 0, count - 1);
}

void CValueChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QRect area = plotArea();
    const QFontMetrics metrics = fontMetrics();
    if (m_bins.bins.empty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Нет значений"));
        return;
    }
    painter.setPen(palette().color(QPalette::Mid));
    // One row below the area, where the bars, which end at area.bottom(), do not cover it.
    painter.drawLine(area.bottomLeft() + QPoint(0, 1), area.bottomRight() + QPoint(0, 1));
    const int count = static_cast<int>(m_bins.bins.size());
    const double slot = static_cast<double>(area.width()) / count;
    // Value labels every so many bars, so they do not run into each other.
    int widest = 0;
    for (const hoardex::ValueBin& bin : m_bins.bins)
        widest = std::max(widest, metrics.horizontalAdvance(binText(bin, m_bins.grouped)));
    // With the widest label at 40 and a slot of 20, 46 / 20 is rounded up to 3 and every third bar
    // is labelled.
    const int every = std::max(1, static_cast<int>(std::ceil((widest + 6) / std::max(1.0, slot))));
    for (int bar = 0; bar < count; ++bar) {
        const hoardex::ValueBin& bin = m_bins.bins[static_cast<std::size_t>(bar)];
        const QRect r = barRect(bar);
        painter.fillRect(r, bar == m_hover ? palette().highlight().color().lighter(130) : palette().highlight());
        // Only the horizontal extent is used; the text boxes below take their own top and height.
        const QRect column(area.left() + static_cast<int>(slot * bar), 0, static_cast<int>(slot), 0);
        painter.setPen(palette().color(QPalette::Text));
        // A count wider than its slot by more than 4 pixels is left out rather than drawn over its
        // neighbours.
        if (bin.count && metrics.horizontalAdvance(QString::number(bin.count)) <= slot + 4)
            painter.drawText(
                QRect(column.left() - 10, r.top() - metrics.height(), column.width() + 20, metrics.height()),
                Qt::AlignHCenter | Qt::AlignBottom, QString::number(bin.count));
        if (bar % every == 0)
            painter.drawText(
                QRect(column.left() - widest, area.bottom() + 3, column.width() + 2 * widest, metrics.height()),
                Qt::AlignHCenter | Qt::AlignTop, binText(bin, m_bins.grouped));
    }
    if (m_bins.missing)
        painter.drawText(rect().adjusted(kMargin, 0, -kMargin, -kMargin), Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("без значения: %1").arg(m_bins.missing));
}

void CValueChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int bar = barAt(event->position().toPoint());
    // A column without hits gives no signal, though it can still be hovered.
    if (bar >= 0 && m_bins.bins[static_cast<std::size_t>(bar)].count > 0)
        emit barClicked(bar);
}

void CValueChart::mouseMoveEvent(QMouseEvent* event) {
    const int bar = barAt(event->position().toPoint());
    // Repaints only when the pointer enters another column, not for each pixel it moves.
    if (bar != m_hover) {
        m_hover = bar;
        if (bar >= 0) {
            const hoardex::ValueBin& bin = m_bins.bins[static_cast<std::size_t>(bar)];
            setToolTip(QStringLiteral("%1: %2").arg(binText(bin, m_bins.grouped)).arg(bin.count));
        } else {
            setToolTip({});
        }
        update();
    }
}
