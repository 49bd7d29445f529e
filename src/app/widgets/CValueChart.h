// A bar chart of one label's values: a bar for each value or range of values, as high as the hits that have it.
// Drawn with QPainter; a click on a bar reports which one.
#pragma once

#include <QWidget>

#include "filter/ValueBins.h"

class CValueChart : public QWidget {
    Q_OBJECT
public:
    explicit CValueChart(QWidget* parent = nullptr);

    void setBins(hoardex::ValueBins bins);
    const hoardex::ValueBins& bins() const { return m_bins; }
    // The bar under a point of the widget, or -1.
    int barAt(const QPoint& point) const;
    // Where a bar is drawn (tests click there).
    QRect barRect(int bar) const;
    // A bar's values as its label reads: «7.5», «10…14», «−50…−41».
    static QString binText(const hoardex::ValueBin& bin, bool grouped);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void barClicked(int bar);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRect plotArea() const;
    hoardex::ValueBins m_bins;
    std::size_t m_most = 0; // the count of the highest bar
    int m_hover = -1;
};
