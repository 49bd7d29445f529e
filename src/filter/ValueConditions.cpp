#include "filter/ValueConditions.h"

#include "filter/LoreValues.h"

namespace hoardex {

namespace {

constexpr std::string_view kTypeLabel = "\xF2\xE8\xEF"; // «тип»

bool readCondition(std::string_view piece, ValueCondition& out) {
    struct OpText {
        std::string_view text;
        ValueCondition::Op op;
    };
    // Two-byte operators first, so that «<=» is not read as «<».
    constexpr OpText ops[] = {{"!=", ValueCondition::Op::NotEqual},
                              {"<=", ValueCondition::Op::LessOrEqual},
                              {">=", ValueCondition::Op::GreaterOrEqual},
                              {"=", ValueCondition::Op::Equal},
                              {"<", ValueCondition::Op::Less},
                              {">", ValueCondition::Op::Greater}};
    const std::size_t at = piece.find_first_of("!<>=");
    if (at == std::string_view::npos)
        return false;
    const OpText* found = nullptr;
    for (const OpText& op : ops)
        if (piece.substr(at, op.text.size()) == op.text) {
            found = &op;
            break;
        }
    if (!found)
        return false;
    const std::string label = foldLabel(piece.substr(0, at));
    const std::string_view value = trimBlanks(piece.substr(at + found->text.size()));
    if (label.empty() || value.empty() || value.find_first_of("!<>=") != std::string_view::npos)
        return false;
    out.op = found->op;
    out.text = std::string(trimBlanks(piece));
    if (label == kTypeLabel) {
        if (found->op != ValueCondition::Op::Equal && found->op != ValueCondition::Op::NotEqual)
            return false;
        out.kind = ValueCondition::Kind::Type;
        out.type = foldLabel(value);
        return true;
    }
    out.kind = ValueCondition::Kind::Number;
    out.label = label;
    std::string written(value);
    if (const std::size_t comma = written.find(','); comma != std::string::npos)
        written[comma] = '.'; // a decimal comma, as the CSV writes it
    std::optional<Decimal> number = Decimal::parse(written);
    if (!number)
        return false;
    out.number = std::move(*number);
    return true;
}

} // namespace

// The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> commaPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    // With `from` at the end the search still runs once, on an empty piece that is dropped; `from`
    // then passes the size and the loop stops.
    while (from <= text.size()) {
        // A decimal comma separates too: «Вес <= 7,5» gives «Вес <= 7» and «5», and the second
        // fails for want of an operator.
        std::size_t comma = text.find(',', from);
        if (comma == std::string_view::npos)
            comma = text.size();
        const std::string_view piece = trimBlanks(text.substr(from, comma - from));
        from = comma + 1;
        if (!piece.empty())
            pieces.push_back(piece);
    }
    return pieces;
}

std::vector<std::string_view> conditionPieces(std::string_view text) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    std::size_t search = 0;
    while (from <= text.size()) {
        std::size_t comma = text.find(',', search);
        if (comma == std::string_view::npos)
            comma = text.size();
        // «Вес <= 7,5»: a comma between two digits whose right side holds no sign of its own cannot part two
        // conditions, so it is the number's.
        if (comma < text.size() && comma > from && isDigit(text[comma - 1]) && comma + 1 < text.size() &&
            isDigit(text[comma + 1])) {
            const std::size_t next = text.find(',', comma + 1);
            const std::string_view right =
                text.substr(comma + 1, (next == std::string_view::npos ? text.size() : next) - comma - 1);
            const std::string_view left = text.substr(from, comma - from);
            if (right.find_first_of("!<>=") == std::string_view::npos &&
                left.find_first_of("!<>=") != std::string_view::npos &&
                left.substr(left.find_last_of("!<>=")).find_first_of(".,") == std::string_view::npos) {
                search = comma + 1;
                continue;
            }
        }
        const std::string_view piece = trimBlanks(text.substr(from, comma - from));
        from = comma + 1;
        search = from;
        if (!piece.empty())
            pieces.push_back(piece);
    }
    return pieces;
}

ConditionsParse parseConditions(std::string_view text) {
    ConditionsParse result;
    for (const std::string_view piece : conditionPieces(text)) {
        ValueCondition condition;
        if (!readCondition(piece, condition)) {
            result.badCondition = std::string(piece);
            return result;
        }
        result.conditions.push_back(std::move(condition));
    }
    result.ok = !result.conditions.empty();
    return result;
}

bool holds(ValueCondition::Op op, const Decimal& value, const Decimal& bound) {
    switch (op) {
    case ValueCondition::Op::Equal:
        return value == bound;
    case ValueCondition::Op::NotEqual:
        return value != bound;
    case ValueCondition::Op::Less:
        return value < bound;
    case ValueCondition::Op::LessOrEqual:
        return value <= bound;
    case ValueCondition::Op::Greater:
        return value > bound;
    case ValueCondition::Op::GreaterOrEqual:
        return value >= bound;
    }
    return false;
}

} // namespace hoardex
