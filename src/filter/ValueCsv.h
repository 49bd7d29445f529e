// The values table as a CSV file for spreadsheets: UTF-8 with a byte order mark, quoted as RFC 4180 says.
#pragma once

#include <span>
#include <string>

#include "filter/ValueTable.h"

namespace hoardex {

// ';' with decimal commas is what spreadsheets in a Russian locale open without asking; ',' takes decimal points.
enum class CsvSeparator { Semicolon, Comma };

// The header «Название», «Тип» and the labels as written, then the rows in `order`. A row without a label's value
// has that cell empty. A text cell that begins with '=', '+', '-', '@', a tab or a CR gets a leading apostrophe,
// so that no spreadsheet runs it as a formula; the values stay numbers. A cell with a separator of either kind, a
// quote or a line break is quoted, its quotes doubled; lines end in CR LF.
std::string valueTableCsv(const ValueTable& table, std::span<const std::uint32_t> order, CsvSeparator separator);

} // namespace hoardex
