/*
 * Converts text between windows-1251 bytes and QString. encode() gives no bytes at all when a
 * character lacks a code, and can name the first such character, which describeCharacter() turns
 * into a label for messages.
 */
#include "Cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QList>

namespace cp1251 {

namespace {
constexpr const char* kName = "windows-1251";
}

QString decode(std::string_view bytes) {
    QStringDecoder decoder(kName);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::optional<std::string> encode(const QString& text, QString* firstBad) {
    QStringEncoder encoder(kName);
    QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError())
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (firstBad) {
        // Find the culprit one character (or surrogate pair) at a time; this runs only on failure.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
            const QString one = text.mid(i, len);
            // A fresh encoder for each probe, because the error flag stays set once a conversion
            // has failed.
            QStringEncoder probe(kName);
            const QByteArray probed = probe.encode(one); // the conversion runs only when taken
            Q_UNUSED(probed);
            if (probe.hasError()) {
                *firstBad = one;
                break;
            }
            // With the loop's own ++i this steps over both halves of a pair, so the low half is
            // not probed alone.
            i += len - 1;
        }
    }
    return std::nullopt;
}

QString describeCharacter(const QString& character) {
    // A space has code 0x20 and shows as U+0020; codes above FFFF keep their longer form.
    const char32_t code = character.isEmpty() ? 0 : character.toUcs4().value(0);
    const QString hex = QString::number(static_cast<uint>(code), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QStringLiteral("«%1» (U+%2)").arg(character, hex);
}

} // namespace cp1251
