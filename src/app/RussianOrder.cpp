/*
 * Works out a display order for names held as 1251 bytes and returns indices, leaving the names
 * where they are. Case is ignored and digit runs compare as numbers, so "меч 2" comes before "меч
 * 10".
 */
#include "app/RussianOrder.h"

#include "app/Cp1251.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>

std::vector<std::uint32_t> russianOrder(std::size_t count, const std::function<std::string_view(std::size_t)>& nameAt) {
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back(collator.sortKey(cp1251::decode(nameAt(i))));
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = keys[a].compare(keys[b]);
        // Names the collator holds equal, such as ones differing in case, fall back to byte order,
        // as std::sort keeps no order among ties.
        return c != 0 ? c < 0 : nameAt(a) < nameAt(b);
    });
    return order;
}
