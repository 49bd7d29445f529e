// The search without case: the code page's letters and PCRE's character tables against Qt's knowledge of
// each character, and searches with the option on and off.
#include <QChar>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <pcre.h>

#include "base/CodePage.h"
#include "regex/PcreTables.h"
#include "search/Search.h"
#include "support/Cp1251Text.h"

namespace {

// PCRE's layout of the tables: lower case, flip case, class bitmaps, byte types.
constexpr int kFlipCase = 256;
constexpr int kClassBits = 512;
constexpr int kByteTypes = 832;

bool inClass(const unsigned char* tables, int bitmap, int byte) {
    return (tables[kClassBits + bitmap + byte / 8] >> (byte % 8)) & 1;
}

// The byte the code page has for a character, or -1.
int encodeOne(QChar c) {
    QStringEncoder encoder("windows-1251");
    const QByteArray bytes = encoder.encode(QString(c));
    if (encoder.hasError() || bytes.size() != 1)
        return -1;
    return static_cast<unsigned char>(bytes[0]);
}

TEST(Cp1251Tables, EveryByteHasTheCaseAndClassOfItsCharacter) {
    const unsigned char* t = hoardex::cp1251Tables();
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const QString decoded = QStringDecoder("windows-1251").decode(QByteArrayView(&byte, 1));
        ASSERT_EQ(decoded.size(), 1) << b;
        const QChar c = decoded[0];
        SCOPED_TRACE(testing::Message() << "byte " << b << ", U+" << std::hex << static_cast<unsigned>(c.unicode()));

        EXPECT_EQ(inClass(t, 96, b), c.isUpper());
        EXPECT_EQ(inClass(t, 128, b), c.isLower());
        EXPECT_EQ((t[kByteTypes + b] & 0x02) != 0, c.isLetter());
        EXPECT_EQ(inClass(t, 160, b), c.isLetterOrNumber() || c == u'_') << "\\w";
        EXPECT_EQ((t[kByteTypes + b] & 0x10) != 0, c.isLetterOrNumber() || c == u'_') << "word type";

        const int lower = encodeOne(c.toLower());
        EXPECT_EQ(t[b], lower < 0 ? b : lower) << "small letter";
        const int other = encodeOne(c.isUpper() ? c.toLower() : c.toUpper());
        EXPECT_EQ(t[kFlipCase + b], other < 0 ? b : other) << "other case";

        // The code page's own letters, which the value filter and the text finder read without PCRE.
        const auto u = static_cast<unsigned char>(b);
        EXPECT_EQ(hoardex::cp1251ToUnicode(u), c.unicode());
        EXPECT_EQ(hoardex::cp1251LowerCase()[b], t[b]);
        EXPECT_EQ(hoardex::cp1251OtherCase()[b], t[kFlipCase + b]);
        EXPECT_EQ(hoardex::cp1251IsUpper(u), c.isUpper());
        EXPECT_EQ(hoardex::cp1251IsLower(u), c.isLower());
        EXPECT_EQ(hoardex::cp1251IsLetter(u), c.isLetter());
        EXPECT_EQ(hoardex::cp1251IsWordByte(u), c.isLetterOrNumber() || c == u'_');

        if (b >= 128) {
            EXPECT_EQ(inClass(t, 224, b), c.isPrint()) << "[[:print:]]";
            EXPECT_EQ(inClass(t, 192, b), c.isPrint() && !c.isSpace()) << "[[:graph:]]";
            EXPECT_EQ(inClass(t, 256, b), c.isPrint() && !c.isSpace() && !c.isLetterOrNumber()) << "[[:punct:]]";
        }
    }
}

// Every letter of the code page, also those outside Russian.
std::string cpAll(const char* utf8) {
    QStringEncoder encoder("windows-1251");
    const QByteArray bytes = encoder.encode(QString::fromUtf8(utf8));
    EXPECT_FALSE(encoder.hasError()) << utf8;
    return bytes.toStdString();
}

class CaselessSearch : public testing::Test {
protected:
    void SetUp() override {
        add("a", "Флаги : СИЛА +2");
        add("b", "Требует : Сила 18");
        add("c", "сила духа");
        add("d", "ЁЖИК в тумане");
        add("e", "ёжик, Ёлка");
        add("f", "Вес: 7 Class : warrior");
        add("g", "Level 5");
        add("h", "ЯКОРЬ");
        add("i", "алый");
        add("j", "ЂЃЉЊЌЋЏЎЈҐЄЇІЅ");
        add("k", "ђѓљњќћџўјґєїіѕ");
    }
    void add(const char* name, const char* utf8Line) {
        m_all.insert(m_texts.emplace_back(name), m_texts.emplace_back(cpAll(utf8Line)));
    }
    std::vector<std::string> hits(const char* utf8Text, bool caseless) {
        const hoardex::SearchOutcome out = hoardex::runSearch(cpAll(utf8Text), false, m_all, {}, nullptr,
                                                              hoardex::SearchOptions{caseless, nullptr, nullptr});
        EXPECT_TRUE(out.ok()) << utf8Text << ": " << out.errorText;
        std::vector<std::string> names;
        for (const hoardex::ObjectEntry& e : out.found)
            names.emplace_back(e.name);
        EXPECT_EQ(
            hoardex::countMatches(cpAll(utf8Text), m_all, nullptr, hoardex::SearchOptions{caseless, nullptr, nullptr})
                .hits,
            out.hits);
        return names;
    }
    std::deque<std::string> m_texts;
    hoardex::ObjectMap m_all;
};

TEST_F(CaselessSearch, RussianLettersMatchEitherCaseOnlyWhenAsked) {
    using Names = std::vector<std::string>;
    const struct {
        const char* text;
        Names caseless;
        Names withCase;
    } cases[] = {
        {"сила", {"a", "b", "c"}, {"c"}},           // a literal
        {"СИЛА|ёлка", {"a", "b", "c", "e"}, {"a"}}, // literal branches
        {"ё", {"d", "e"}, {"e"}},                   // Ё and ё
        {"якорь|АЛЫЙ", {"h", "i"}, {}},             // А-Я and а-я, at both ends of the range
        {"яКОРЬ", {"h"}, {}},                       // the same in a single literal
        {"ђѓљњќћџўјґєїіѕ", {"j", "k"}, {"k"}},      // the other pairs of the code page
        {"ёжик[\\s\\S]*ЁЛКА", {"e"}, {}},           // literals with any text between
        {"ТРЕБУЕТ : сила \\d", {"b"}, {}},          // a required literal in front of PCRE
        {"\\bсила\\b", {"a", "b", "c"}, {}},        // \b knows the Russian letters only without case
        {"\\w\\w : С", {"a", "b"}, {}},             // \w knows them only without case
        {"[[:alpha:]]{4} в", {"d"}, {}},            // [[:alpha:]] too
        {"(?i)level", {"g"}, {"g"}},                // PCRE's own option, either way
        {"class|LEVEL", {"f", "g"}, {}},            // ASCII too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hits(c.text, true), c.caseless) << c.text << " without case";
        EXPECT_EQ(hits(c.text, false), c.withCase) << c.text << " with case";
    }
}

} // namespace
