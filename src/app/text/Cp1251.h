// The code page boundary: object data are code page 1251 bytes below the widgets, QString above.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace cp1251 {

QString decode(std::string_view bytes);
// The same, at the end of `text`, which grows in place.
void decodeAppend(std::string_view bytes, QString& text);

// The text as code page 1251 bytes, or nothing when it holds a character the code page lacks;
// then *firstBad (if given) names that character.
std::optional<std::string> encode(const QString& text, QString* firstBad = nullptr);

// "«X» (U+XXXX)" for a message that names a character.
QString describeCharacter(const QString& character);

} // namespace cp1251
