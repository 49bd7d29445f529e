#include "app/text/Cp1251.h"

#include "base/CodePage.h"

#include <QHash>
#include <QList>
#include <array>

namespace cp1251 {

namespace {

// The code page is one byte a character: the table is made once from the base library's, which
// does not depend on Qt's codecs (a Qt without ICU, as on Windows, has no code page 1251); a tree
// of a hundred thousand names then decodes without a converter per name.
struct Table {
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, unsigned char> fromUnicode;
    Table() {
        for (int b = 0; b < 256; ++b) {
            toUnicode[static_cast<std::size_t>(b)] = hoardex::cp1251ToUnicode(static_cast<unsigned char>(b));
            fromUnicode.insert(toUnicode[static_cast<std::size_t>(b)], static_cast<unsigned char>(b));
        }
    }
};

const Table& table() {
    static const Table t;
    return t;
}
} // namespace

QString decode(std::string_view bytes) {
    const Table& t = table();
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char c : bytes)
        *out++ = t.toUnicode[static_cast<unsigned char>(c)];
    return text;
}

void decodeAppend(std::string_view bytes, QString& text) {
    const Table& t = table();
    const qsizetype at = text.size();
    text.resize(at + static_cast<qsizetype>(bytes.size()));
    char16_t* out = reinterpret_cast<char16_t*>(text.data()) + at;
    for (const char c : bytes)
        *out++ = t.toUnicode[static_cast<unsigned char>(c)];
}

std::optional<std::string> encode(const QString& text, QString* firstBad) {
    const Table& t = table();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto found = t.fromUnicode.constFind(text.at(i).unicode());
        if (found == t.fromUnicode.constEnd()) {
            if (firstBad) {
                const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
                *firstBad = text.mid(i, len);
            }
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(found.value()));
    }
    return bytes;
}

QString describeCharacter(const QString& character) {
    const char32_t code = character.isEmpty() ? 0 : character.toUcs4().value(0);
    const QString hex = QString::number(static_cast<uint>(code), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QStringLiteral("«%1» (U+%2)").arg(character, hex);
}

} // namespace cp1251
