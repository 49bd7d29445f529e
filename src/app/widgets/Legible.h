// Texts that can be read: a label that elides what does not fit, colours with enough contrast, and window titles
// that are not cut.
#pragma once

#include <QColor>
#include <QLabel>

class QObject;

// The contrast ratio of two colours (1 to 21) as the web's accessibility guidelines reckon it.
double contrastRatio(const QColor& a, const QColor& b);
// `wanted`, moved towards black or white, whichever stands out more on `background`, until the ratio is reached.
QColor legibleOn(const QColor& wanted, const QColor& background, double ratio = 4.5);

// A one-line label of a fixed width: a text too long ends in «…» (or has it in the middle) and is whole in the
// tooltip; text() stays the whole text.
class ElidingLabel : public QLabel {
public:
    ElidingLabel(Qt::TextElideMode mode, QWidget* parent);
    // What is painted.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode;
};

// The width a window needs for its whole title beside the title bar's buttons.
int titleWidthNeeded(const QString& title);
// Makes every window shown after it at least as wide as its title needs: the window manager cuts a long title
// short otherwise. Installed once on the application.
void keepTitlesWhole(QObject* application);
