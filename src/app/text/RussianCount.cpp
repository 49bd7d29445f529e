#include "app/text/RussianCount.h"

QString nounFor(long long n, const RussianNoun& noun) {
    const unsigned long long magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : n;
    const unsigned long long last = magnitude % 10;
    const unsigned long long lastTwo = magnitude % 100;
    if (lastTwo >= 11 && lastTwo <= 14)
        return QString::fromUtf8(noun.many);
    if (last == 1)
        return QString::fromUtf8(noun.one);
    if (last >= 2 && last <= 4)
        return QString::fromUtf8(noun.few);
    return QString::fromUtf8(noun.many);
}

QString countOf(long long n, const RussianNoun& noun) {
    return QString::number(n) + QLatin1Char(' ') + nounFor(n, noun);
}
