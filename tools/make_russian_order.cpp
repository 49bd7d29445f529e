// Writes src/db/RussianSortKeyTable.cpp: what each code page 1251 byte weighs in the Russian collation of ICU,
// with the settings the tree's order is defined by (Russian, letter case ignored, numbers by value):
//   hoardex_make_russian_order | clang-format --assume-filename=x.cpp > src/db/RussianSortKeyTable.cpp
// Primary weights become ranks 2..255 in the collation's own order of them; secondary weights ranks from 1 (plain).
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace {

void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "%s: %s\n", what, u_errorName(status));
        std::exit(1);
    }
}

UCollator* openCollator(UColAttributeValue strength) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("ru_RU", &status);
    check(status, "ucol_open");
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_STRENGTH, strength, &status);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    check(status, "ucol_setAttribute");
    return collator;
}

struct Element {
    unsigned primary;
    unsigned secondary;
};

} // namespace

int main() {
    UCollator* collator = openCollator(UCOL_SECONDARY);
    UCollator* primaryOnly = openCollator(UCOL_PRIMARY);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-1251", &status);
    check(status, "ucnv_open");

    std::array<UChar, 256> unicode{};
    std::array<std::vector<Element>, 256> elements;
    std::array<bool, 256> unordered{};
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        UChar text[4];
        const int32_t length = ucnv_toUChars(converter, text, 4, &byte, 1, &status);
        check(status, "ucnv_toUChars");
        if (length != 1) {
            unordered[b] = true;
            continue;
        }
        unicode[b] = text[0];
        UCollationElements* it = ucol_openElements(collator, text, 1, &status);
        check(status, "ucol_openElements");
        for (int32_t ce; (ce = ucol_next(it, &status)) != UCOL_NULLORDER;) {
            check(status, "ucol_next");
            if (ucol_primaryOrder(ce) == 0 && ucol_secondaryOrder(ce) == 0)
                continue; // ignorable
            if ((ce & 0xC0) == 0xC0)
                unordered[b] = true; // a continuation: a primary longer than the table holds
            elements[b].push_back(
                {static_cast<unsigned>(ucol_primaryOrder(ce)), static_cast<unsigned>(ucol_secondaryOrder(ce))});
        }
        ucol_closeElements(it);
        if (elements[b].size() > 3)
            unordered[b] = true;
    }

    // A contraction of several characters of the code page (such as «l·») weighs other than its parts: a name
    // holding a later part of one is left to the full collation.
    USet* contractions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, nullptr, true, &status);
    check(status, "ucol_getContractionsAndExpansions");
    std::map<UChar, int> byteOf;
    for (int b = 0; b < 256; ++b)
        if (!unordered[b])
            byteOf.emplace(unicode[b], b);
    for (int32_t i = 0; i < uset_getItemCount(contractions); ++i) {
        UChar32 first, last;
        UChar text[64];
        const int32_t length = uset_getItem(contractions, i, &first, &last, text, 64, &status);
        check(status, "uset_getItem");
        if (length < 2)
            continue;
        bool allInCodePage = true;
        for (int32_t k = 0; k < length; ++k)
            allInCodePage = allInCodePage && byteOf.count(text[k]);
        if (allInCodePage)
            for (int32_t k = 1; k < length; ++k)
                unordered[byteOf[text[k]]] = true;
    }

    // Primary weights in the collation's order (script reordering included), each by a character that has it alone.
    std::map<unsigned, std::vector<UChar>> representative;
    for (int b = 0; b < 256; ++b)
        if (!unordered[b] && elements[b].size() == 1 && elements[b][0].primary != 0 && !(b >= '0' && b <= '9'))
            representative.emplace(elements[b][0].primary, std::vector<UChar>{unicode[b]});
    representative.emplace(0x10000u, std::vector<UChar>{u'0'}); // every number
    for (int b = 0; b < 256; ++b)
        for (const Element& e : elements[b])
            if (e.primary != 0 && !representative.count(e.primary) && !(b >= '0' && b <= '9'))
                unordered[b] = true;
    std::vector<std::pair<unsigned, std::vector<UChar>>> primaries(representative.begin(), representative.end());
    std::sort(primaries.begin(), primaries.end(), [&](const auto& a, const auto& b) {
        return ucol_strcoll(primaryOnly, a.second.data(), 1, b.second.data(), 1) == UCOL_LESS;
    });
    if (primaries.size() > 254) {
        std::fprintf(stderr, "%zu primary weights do not fit one byte\n", primaries.size());
        return 1;
    }
    std::map<unsigned, int> primaryRank;
    for (std::size_t i = 0; i < primaries.size(); ++i)
        primaryRank[primaries[i].first] = static_cast<int>(i) + 2;

    std::set<unsigned> secondaries;
    for (int b = 0; b < 256; ++b)
        for (const Element& e : elements[b])
            secondaries.insert(e.secondary);
    const unsigned plain = elements['a'][0].secondary;
    if (*secondaries.begin() != plain) {
        std::fprintf(stderr, "a secondary weight sorts below the plain one\n");
        return 1;
    }
    std::map<unsigned, int> secondaryRank;
    for (const unsigned s : secondaries)
        secondaryRank.emplace(s, static_cast<int>(secondaryRank.size()) + 1);

    std::printf("// Generated by tools/make_russian_order.cpp from ICU %s; do not edit.\n", U_ICU_VERSION);
    std::printf("#include \"db/RussianSortKey.h\"\n\nnamespace hoardex {\n\n");
    std::printf("const std::uint8_t kRussianNumberPrimary = %d;\n\n", primaryRank[0x10000u]);
    std::printf("const std::array<ByteCollation, 256> kRussianByteCollation = {{\n");
    for (int b = 0; b < 256; ++b) {
        std::printf("    /* %02X U+%04X */ ", b, unicode[b]);
        if (unordered[b]) {
            std::printf("{ByteCollation::Unordered, 0, {}, {}},\n");
        } else if (b >= '0' && b <= '9') {
            std::printf("{ByteCollation::Digit, 0, {}, {}},\n");
        } else {
            const std::vector<Element>& e = elements[b];
            std::printf("{ByteCollation::Elements, %zu, {", e.size());
            for (std::size_t k = 0; k < e.size(); ++k)
                std::printf("%s%d", k ? ", " : "", e[k].primary ? primaryRank[e[k].primary] : 0);
            std::printf("}, {");
            for (std::size_t k = 0; k < e.size(); ++k)
                std::printf("%s%d", k ? ", " : "", secondaryRank[e[k].secondary]);
            std::printf("}},\n");
        }
    }
    std::printf("}};\n\n} // namespace hoardex\n");
    ucnv_close(converter);
    ucol_close(primaryOnly);
    ucol_close(collator);
    return 0;
}
