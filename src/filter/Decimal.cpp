#include "filter/Decimal.h"

#include <algorithm>
#include <cstdint>

namespace hoardex {

namespace {

// True for empty text too, so parse() checks for missing digits itself.
bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits of equal length, most significant first; `b` not larger than `a` when subtracting.
void addDigits(std::string& a, const std::string& b, int& carry) {
    // From the last digit to the first; a carry out of the first digit is left in `carry` for the
    // caller, since the string does not grow here.
    for (std::size_t i = a.size(); i-- > 0;) {
        const int sum = (a[i] - '0') + (b[i] - '0') + carry;
        a[i] = static_cast<char>('0' + sum % 10);
        carry = sum / 10;
    }
}
void subtractDigits(std::string& a, const std::string& b, int& borrow) {
    for (std::size_t i = a.size(); i-- > 0;) {
        // 100 - 001: 0 - 1 gives 9 and borrows, the next 0 gives 9 and borrows, 1 gives 0, so the
        // result is "099" and settle() drops the zero in front.
        int difference = (a[i] - '0') - (b[i] - '0') - borrow;
        borrow = difference < 0 ? 1 : 0;
        if (difference < 0)
            difference += 10;
        a[i] = static_cast<char>('0' + difference);
    }
}

} // namespace

std::optional<Decimal> Decimal::parse(std::string_view text) {
    Decimal number;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        number.m_negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() || !allDigits(whole) ||
        (point != std::string_view::npos && (fraction.empty() || !allDigits(fraction))))
        return std::nullopt;
    number.m_whole = std::string(whole);
    number.m_fraction = std::string(fraction);
    number.makeCanonical();
    return number;
}

void Decimal::makeCanonical() {
    const std::size_t first = m_whole.find_first_not_of('0');
    m_whole.erase(0, first == std::string::npos ? m_whole.size() : first);
    const std::size_t last = m_fraction.find_last_not_of('0');
    m_fraction.erase(last == std::string::npos ? 0 : last + 1);
    if (m_whole.empty() && m_fraction.empty())
        m_negative = false;
}

std::strong_ordering Decimal::compareMagnitudes(const Decimal& a, const Decimal& b) {
    // With no leading zeros, the longer whole part is the larger; then digit by digit. Without trailing zeros,
    // the fractions compare as plain strings: «5» < «51», «05» < «5».
    if (a.m_whole.size() != b.m_whole.size())
        return a.m_whole.size() <=> b.m_whole.size();
    if (const auto whole = a.m_whole.compare(b.m_whole); whole != 0)
        return whole <=> 0;
    return a.m_fraction.compare(b.m_fraction) <=> 0;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    // Zero is never negative, so with different signs the negative number is strictly the smaller
    // one.
    if (a.m_negative != b.m_negative)
        return a.m_negative ? std::strong_ordering::less : std::strong_ordering::greater;
    const std::strong_ordering magnitude = Decimal::compareMagnitudes(a, b);
    // Putting 0 on the left turns the order round: 3 is greater than 2, so -3 is less than -2.
    return a.m_negative ? 0 <=> magnitude : magnitude;
}

Decimal& Decimal::operator+=(const Decimal& other) {
    // A sum starts from zero: the first term is taken as it is.
    if (m_whole.empty() && m_fraction.empty())
        return *this = other;
    if (other.m_whole.empty() && other.m_fraction.empty())
        return *this;
    // Both numbers laid out on the same digits: whole parts padded in front, fractions behind.
    const std::size_t wholeSize = std::max(m_whole.size(), other.m_whole.size());
    const std::size_t fractionSize = std::max(m_fraction.size(), other.m_fraction.size());
    const auto layOut = [&](const Decimal& d) {
        std::string digits(wholeSize - d.m_whole.size(), '0');
        digits += d.m_whole;
        digits += d.m_fraction;
        digits.append(fractionSize - d.m_fraction.size(), '0');
        return digits;
    };
    std::string mine = layOut(*this);
    std::string theirs = layOut(other);
    int carry = 0;
    if (m_negative == other.m_negative) {
        addDigits(mine, theirs, carry);
        if (carry)
            mine.insert(mine.begin(), '1');
    } else if (compareMagnitudes(*this, other) >= 0) {
        subtractDigits(mine, theirs, carry);
    } else {
        subtractDigits(theirs, mine, carry);
        mine = std::move(theirs);
        m_negative = other.m_negative;
    }
    const std::size_t point = mine.size() - fractionSize;
    m_whole = mine.substr(0, point);
    m_fraction = mine.substr(point);
    makeCanonical();
    return *this;
}

std::optional<double> Decimal::shortDouble() const {
    // Fifteen digits make an integer a double holds exactly, as it holds every power of ten up to 1e22: their
    // quotient, rounded once, is the nearest double to the number, as reading its text gives.
    constexpr std::size_t kMostDigits = 15;
    const std::size_t fractionDigits = m_fraction.size();
    if (m_whole.size() + fractionDigits > kMostDigits)
        return std::nullopt;
    std::uint64_t digits = 0;
    for (const char c : m_whole)
        digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
    for (const char c : m_fraction)
        digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
    double scale = 1;
    for (std::size_t i = 0; i < fractionDigits; ++i)
        scale *= 10;
    const double value = static_cast<double>(digits) / scale;
    return m_negative ? -value : value;
}

std::string Decimal::toString() const {
    std::string text = m_negative ? "-" : "";
    // The zero before the point is not stored, yet parse() needs it to read the text back.
    text += m_whole.empty() ? "0" : m_whole;
    if (!m_fraction.empty())
        text += '.' + m_fraction;
    return text;
}

} // namespace hoardex
