// Exact decimal numbers of any length, as the lore and the conditions write them: «-1», «7.5», «0.30».
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace hoardex {

// A number held as its decimal digits, so that 0.1 + 0.2 is 0.3 and no length overflows. Kept in one form
// (no leading zeros before the point, none trailing after it, zero never negative), so equal numbers compare
// equal however they were written: «5», «+5.0» and «05» are one number.
class Decimal {
public:
    Decimal() = default; // zero

    // The whole text as a number: an optional sign, digits, and optionally a point with digits after it.
    // Nothing for any other text («5.», «.5», «1e3», «» are not numbers).
    static std::optional<Decimal> parse(std::string_view text);

    Decimal& operator+=(const Decimal& other);
    friend Decimal operator+(Decimal a, const Decimal& b) { return a += b; }
    friend bool operator==(const Decimal&, const Decimal&) = default;
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

    // The shortest text of the number: «0.3», «-2», «0».
    std::string toString() const;
    // The nearest double of a number of at most 15 digits in all, made without its text; nothing for a longer one.
    std::optional<double> shortDouble() const;

private:
    static std::strong_ordering compareMagnitudes(const Decimal& a, const Decimal& b);
    // Drops the leading zeros of the whole part, the trailing ones of the fraction, and the sign of zero.
    void makeCanonical();

    bool m_negative = false;
    std::string m_whole;    // digits before the point, no leading zero; empty for a number below one
    std::string m_fraction; // digits after the point, no trailing zero
};

} // namespace hoardex
