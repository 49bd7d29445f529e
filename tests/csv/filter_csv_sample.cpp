// Writes the values table of a database as CSV, and the cells it holds as JSON, for csv_roundtrip.py to read
// both back:
//   filter_csv_sample DB LABELS ;|, OUT.csv OUT.json
#include <cstdio>
#include <fstream>
#include <string>

#include "db/TextEncoding.h"
#include "filter/ValueCsv.h"
#include "filter/ValueTable.h"
#include "support/LoadFile.h"

namespace {

std::string json(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: filter_csv_sample DB LABELS ;|, OUT.csv OUT.json\n");
        return 2;
    }
    hoardex::ObjectStore store;
    if (!testfiles::loadFile(store, argv[1]).ok())
        return 3;
    const hoardex::LabelsParse labels =
        hoardex::parseLabels(hoardex::toCp1251(argv[2], hoardex::TextEncoding::Utf8).text);
    if (!labels.ok)
        return 2;
    const std::vector<hoardex::ObjectEntry> hits(store.allObjects().begin(), store.allObjects().end());
    const hoardex::ValueTable table = hoardex::makeValueTable(hits, labels.labels).table;
    const std::vector<std::uint32_t> order = hoardex::treeOrder(table);
    const hoardex::CsvSeparator separator =
        std::string(argv[3]) == "," ? hoardex::CsvSeparator::Comma : hoardex::CsvSeparator::Semicolon;
    std::ofstream(argv[4], std::ios::binary) << hoardex::valueTableCsv(table, order, separator);

    // The rows as the table holds them: texts, and numbers as their exact text with a point, or null.
    std::ofstream cells(argv[5], std::ios::binary);
    cells << "[";
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::uint32_t row = order[i];
        cells << (i ? ",\n[" : "[") << json(hoardex::cp1251ToUtf8(table.hits[row].name)) << ","
              << json(hoardex::cp1251ToUtf8(table.types[row]));
        for (std::size_t label = 0; label < table.labels.size(); ++label) {
            const auto& value = table.value(row, label);
            cells << "," << (value ? json(hoardex::numberText(*value)) : std::string("null"));
        }
        cells << "]";
    }
    cells << "]\n";
    return cells ? 0 : 4;
}
