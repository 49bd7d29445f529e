#include "db/RussianSortKey.h"

namespace hoardex {

namespace {
constexpr char kLevelSeparator = 1; // below every primary weight: a name that is a prefix of another sorts first
constexpr std::uint8_t kPlainSecondary = 1;
// A longer number takes more than one collation element, which the table does not count.
constexpr std::size_t kNumberDigitsInOneElement = 7;
// The collation splits longer numbers into pieces that compare one by one.
constexpr std::size_t kMaxNumberDigits = 254;
// A byte gives at most three weights on each level (a digit gives at most three: its number's mark, length and
// digit), and the levels are parted by one byte.
constexpr std::size_t kMaxKeyBytesPerByte = 6;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

bool appendRussianSortKey(std::string_view name, std::string& key) {
    const std::size_t start = key.size();
    // Written through a pointer into room made once: a key is built per name of a type that may hold 200,000.
    key.resize(start + name.size() * kMaxKeyBytesPerByte + 1);
    char* out = key.data() + start;
    bool accents = false; // any secondary weight but the plain one
    bool longNumber = false;
    for (std::size_t i = 0; i < name.size();) {
        const ByteCollation& c = kRussianByteCollation[static_cast<unsigned char>(name[i])];
        if (c.kind == ByteCollation::Unordered) {
            key.resize(start);
            return false;
        }
        if (c.kind == ByteCollation::Digit) {
            // A number by its value: leading zeros dropped, then its length, then its digits.
            std::size_t end = i;
            while (end < name.size() && isDigit(name[end]))
                ++end;
            while (i + 1 < end && name[i] == '0')
                ++i;
            const std::size_t digits = end - i;
            if (digits > kMaxNumberDigits) {
                key.resize(start);
                return false;
            }
            longNumber = longNumber || digits > kNumberDigitsInOneElement;
            *out++ = static_cast<char>(kRussianNumberPrimary);
            *out++ = static_cast<char>(digits);
            for (; i < end; ++i)
                *out++ = static_cast<char>(name[i] - '0');
            continue;
        }
        for (std::size_t e = 0; e < c.count; ++e) {
            if (c.primary[e] != 0)
                *out++ = static_cast<char>(c.primary[e]);
            accents = accents || c.secondary[e] != kPlainSecondary;
        }
        ++i;
    }
    *out++ = kLevelSeparator;
    if (accents && longNumber) {
        key.resize(start);
        return false;
    }
    // Without accents every element is plain: the secondary level ties, and a name with accents sorts after.
    // Otherwise the secondary level follows: one weight per collation element, a number being one element.
    for (std::size_t i = 0; accents && i < name.size();) {
        const ByteCollation& c = kRussianByteCollation[static_cast<unsigned char>(name[i])];
        if (c.kind == ByteCollation::Digit) {
            while (i < name.size() && isDigit(name[i]))
                ++i;
            *out++ = static_cast<char>(kPlainSecondary);
            continue;
        }
        for (std::size_t e = 0; e < c.count; ++e)
            *out++ = static_cast<char>(c.secondary[e]);
        ++i;
    }
    key.resize(static_cast<std::size_t>(out - key.data()));
    return true;
}

} // namespace hoardex
