/*
 * Builds one comparison from Qt's collator and passes it to the shared ordering routine, which
 * yields a permutation. Names the collator holds equal, such as two differing only in letter case,
 * are decided by their bytes.
 */
#include "app/model/RussianOrder.h"

#include "app/text/Cp1251.h"
#include "db/RussianNameOrder.h"

#include <QLocale>

QCollator russianCollator() {
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

hoardex::NameLess russianFullLess() {
    return [collator = russianCollator()](std::string_view a, std::string_view b) {
        const int c = collator.compare(cp1251::decode(a), cp1251::decode(b));
        return c != 0 ? c < 0 : a < b;
    };
}

std::vector<std::uint32_t> russianOrder(std::size_t count, const std::function<std::string_view(std::size_t)>& nameAt) {
    return hoardex::russianNameOrder(count, nameAt, russianFullLess());
}
