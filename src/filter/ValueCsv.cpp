#include "filter/ValueCsv.h"

#include <algorithm>

#include "db/TextEncoding.h"

namespace hoardex {

namespace {

// Names come from shared bases and game logs: a text a spreadsheet would take for a formula («=HYPERLINK(…)»)
// gets an apostrophe in front, which the spreadsheet shows as text and does not run.
bool readAsFormula(std::string_view text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

void appendCell(std::string& out, std::string_view utf8) {
    const std::string_view mark = readAsFormula(utf8) ? "'" : "";
    if (utf8.find_first_of(",;\"\r\n") == std::string_view::npos) {
        out += mark;
        out += utf8;
        return;
    }
    out += '"';
    out += mark;
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

std::string valueTableCsv(const ValueTable& table, std::span<const std::uint32_t> order, CsvSeparator separator) {
    const char between = separator == CsvSeparator::Semicolon ? ';' : ',';
    const char point = separator == CsvSeparator::Semicolon ? ',' : '.';
    std::string out = "\xEF\xBB\xBF";
    appendCell(out, "Название");
    out += between;
    appendCell(out, "Тип");
    for (const TableLabel& label : table.labels) {
        out += between;
        appendCell(out, cp1251ToUtf8(label.written));
    }
    out += "\r\n";
    // Each index picks from both `hits` and `types`, so it must be in range for both.
    for (const std::uint32_t row : order) {
        appendCell(out, cp1251ToUtf8(table.hits[row].name));
        out += between;
        appendCell(out, cp1251ToUtf8(table.types[row]));
        for (std::size_t label = 0; label < table.labels.size(); ++label) {
            // Written even when the value is absent, which keeps later values under their own
            // labels.
            out += between;
            if (const std::optional<TableNumber>& value = table.value(row, label)) {
                std::string text = numberText(*value);
                // With semicolons 7.5 becomes 7,5, and needs no quotes because the comma is not
                // the separator there.
                std::replace(text.begin(), text.end(), '.', point);
                out += text;
            }
        }
        out += "\r\n";
    }
    return out;
}

} // namespace hoardex
