// Conditions on the numbers in the lore, as the user writes them: «тип = КОЛЬЦО, к силе >= 2, Вес <= 5».
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Blanks.h"
#include "filter/Decimal.h"

namespace hoardex {

struct ValueCondition {
    enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };
    enum class Kind { Number, Type };
    Kind kind = Kind::Number;
    Op op = Op::Equal;
    std::string label; // Number: the label in foldLabel form
    Decimal number;    // Number: the value compared with
    std::string type;  // Type: the item type in foldLabel form
    std::string text;  // the condition as written, trimmed
};

struct ConditionsParse {
    bool ok = false;
    std::vector<ValueCondition> conditions;
    std::string badCondition; // not ok: the condition as written that could not be read (empty: there was none)
};

// The pieces of a field of comma-separated items (conditions, or a table's labels), each trimmed of spaces and
// tabs; empty pieces are left out.
std::vector<std::string_view> commaPieces(std::string_view text);

// The conditions of a field: its comma-separated pieces, except that a comma between two digits of a number
// («Вес <= 7,5») is a decimal comma where the text after it, up to the next comma, holds no comparison sign
// and the number has no point or comma yet.
std::vector<std::string_view> conditionPieces(std::string_view text);

// Conditions separated by commas, each `LABEL OP NUMBER` with OP one of = != < <= > >=, or `тип = TYPE` and
// `тип != TYPE`; the number may have a decimal point or comma. Empty pieces between commas are passed over; a
// text with no condition at all is not ok. Code page 1251 bytes.
ConditionsParse parseConditions(std::string_view text);

// Whether `value OP bound` holds, compared exactly.
bool holds(ValueCondition::Op op, const Decimal& value, const Decimal& bound);

} // namespace hoardex
