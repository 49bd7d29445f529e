/*
 * Scales dialog units by two base units, one across and one down, which the constructor measures
 * from the font.
 */
#include "app/widgets/DialogUnits.h"

#include <QFontMetrics>

namespace {
int mulDiv(int value, int numerator, int denominator) {
    // Adding half the denominator rounds to the nearest pixel: 7 units at a base of 7 give (49 +
    // 2) / 4 = 12.
    return static_cast<int>((static_cast<long long>(value) * numerator + denominator / 2) / denominator);
}
} // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = (letters / 26 + 1) / 2; // the rounded average width of the 52 letters
    m_baseY = metrics.height();
}

int DialogUnits::x(int units) const {
    return mulDiv(units, m_baseX, 4);
}
int DialogUnits::y(int units) const {
    return mulDiv(units, m_baseY, 8);
}

QRect DialogUnits::rect(int left, int top, int width, int height) const {
    return {x(left), y(top), x(width), y(height)};
}
