// The value filter against a plain reference: random lore lines and conditions, each line read by a
// straightforward scan of its folded text with every run of spaces and tabs made one space, values kept exactly
// in hundredths, filtered and sorted here, and compared with the filter's outcome.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LoreGenerator.h"

#include "support/Cp1251Text.h"

#include "db/ObjectStore.h"
#include "filter/ValueFilter.h"

namespace {

using testtext::cp;

// The reference's own idea of case and letters: only what the generated lines hold.
char lower(char c) {
    // In Windows-1251 the capitals А to Я sit 32 below their small letters, as in ASCII: К is 0xCA
    // and к is 0xEA. Ё lies outside that block and needs its own pair, 0xA8 to 0xB8. The cast
    // comes first because a plain char may be signed, and Cyrillic bytes would then compare as
    // negative.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 0xC0 && b <= 0xDF) || (b >= 'A' && b <= 'Z'))
        return static_cast<char>(b + 32);
    return b == 0xA8 ? '\xB8' : c;
}
bool letterOrDigit(char c) {
    // Decides where a word ends for the label search. From 0xC0 up, Windows-1251 holds only
    // Cyrillic letters, with Ё and ё below them at 0xA8 and 0xB8. The unsigned value is also what
    // std::isalnum requires, since a negative argument other than EOF is undefined.
    const auto b = static_cast<unsigned char>(c);
    return b >= 0xC0 || b == 0xA8 || b == 0xB8 || std::isalnum(b) || b == '_';
}
std::string folded(const std::string& s) {
    // A blank is added only if the output does not already end in one, so «К \t Силе» becomes «к
    // силе». Nothing is trimmed: a leading or trailing run still leaves one space. Labels and
    // lines both pass through here, which is what lets a plain find() match them.
    std::string out;
    for (const char c : s) {
        const bool blank = c == ' ' || c == '\t';
        if (!blank)
            out += lower(c);
        else if (out.empty() || out.back() != ' ')
            out += ' ';
    }
    return out;
}

// A number at p (sign allowed) in hundredths: digits and one fraction of at most two digits, which is all the
// generated lines hold; nothing when no digit follows.
std::optional<long long> numberAt(const std::string& s, std::size_t p, std::size_t* end = nullptr) {
    // Reads «-1.25» as 1, then 100, then 120 and 125, and applies the sign last to give -125.
    // `end` is written only on success, so a caller must check the result before using it.
    std::size_t q = p;
    const bool negative = q < s.size() && s[q] == '-';
    if (q < s.size() && (s[q] == '+' || s[q] == '-'))
        ++q;
    const auto digit = [&](std::size_t i) { return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); };
    if (!digit(q))
        return std::nullopt;
    long long value = 0;
    while (digit(q))
        value = value * 10 + (s[q++] - '0');
    value *= 100;
    // A dot belongs to the number only when a digit follows, so in «7.» the reading stops at the
    // dot. Just one fraction is taken: «1.2.5.» reads as 1.2 and ends at the second dot.
    if (q < s.size() && s[q] == '.' && digit(q + 1)) {
        ++q;
        // The unit goes 10, 1, 0. A third fraction digit would arrive with unit 0 and add nothing,
        // so the check reports it rather than letting the reference round silently.
        for (long long unit = 10; digit(q); unit /= 10) {
            EXPECT_GT(unit, 0) << "more fraction digits than the reference keeps";
            value += unit * (s[q++] - '0');
        }
    }
    if (end)
        *end = q;
    return negative ? -value : value;
}

std::optional<long long> referenceValue(const std::string& line, const std::string& label) {
    // Signed numbers standing before the label are summed over the whole line; a number after the
    // label counts only when there is no such sum. `label` must already be folded, because only
    // the line is folded here.
    const std::string text = folded(line);
    const std::string k = cp("к ");
    std::optional<long long> sum, first;
    // The search resumes one character further on, not behind the match, so overlapping
    // occurrences are looked at too.
    for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
        const std::size_t end = at + label.size();
        // The label must stand as whole words. «к силе» inside «ак силе» is passed over because of
        // the letter in front, and «сила» inside «силач» because of the letter behind.
        if ((at > 0 && letterOrDigit(text[at - 1])) || (end < text.size() && letterOrDigit(text[end])))
            continue;
        // Look back for «<signed number> » or «<signed number> к » right before the label.
        std::size_t numberEnd = std::string::npos;
        // The label may carry the «к » itself or leave it in the text, and both must find the same
        // number. In «+2 к силе» the label «к силе» is at 3 and «силе» at 5; either branch puts
        // the end of the number at 2.
        if (label.compare(0, k.size(), k) == 0 && at >= 1 && text[at - 1] == ' ')
            numberEnd = at - 1;
        else if (label.compare(0, k.size(), k) != 0 && at >= 3 && text.compare(at - 3, 3, " " + k) == 0)
            numberEnd = at - 3;
        std::optional<long long> before;
        if (numberEnd != std::string::npos)
            for (std::size_t start = numberEnd; start-- > 0;) {
                // Walks back to the nearest sign and tries only that one, hence the break below.
                // The number read from there must end exactly at `numberEnd`, so in «+2 x 5 к
                // силе» the sign leads to a number that stops too early and nothing is taken.
                if (text[start] != '+' && text[start] != '-')
                    continue;
                std::size_t stop = 0;
                const auto n = numberAt(text, start, &stop);
                // A sign right after a letter or digit is not the start of a number: «3+2 к силе»
                // gives no value from the front.
                if (n && stop == numberEnd && (start == 0 || !letterOrDigit(text[start - 1])))
                    before = n;
                break;
            }
        if (before) {
            // Repeated bonuses add up: «+2 к силе» and «+1 к силе» on one line make 300. The
            // continue keeps such an occurrence from also being read forwards, where it might pick
            // up the next item's number.
            sum = sum.value_or(0) + *before;
            continue;
        }
        // `first` stays empty while occurrences have no number behind them, so a bare «СИЛА» does
        // not hide a later «Сила 14». Once it is set, later occurrences can still add to `sum` but
        // no longer change `first`.
        if (first)
            continue;
        std::size_t p = end;
        // Accepts blanks, at most one colon, then blanks again, so «вес:7», «вес: 7» and
        // «прочность : 40/100» all reach their number. The last one reads as 40, since the slash
        // ends it.
        while (p < text.size() && text[p] == ' ')
            ++p;
        if (p < text.size() && text[p] == ':')
            ++p;
        while (p < text.size() && text[p] == ' ')
            ++p;
        first = numberAt(text, p);
    }
    // Tests whether a sum exists, not whether it is nonzero: +2 and -2 give a real value of 0,
    // which still wins over `first`.
    return sum ? sum : first;
}

// Hundredths as the generated text writes them: «7», «-0.3», «1.25».
std::string written(long long hundredths) {
    // The sign is written separately because the whole part can be 0: -30 divided by 100 would
    // lose its minus, while this gives «-0.3».
    const long long magnitude = hundredths < 0 ? -hundredths : hundredths;
    std::string text = (hundredths < 0 ? "-" : "") + std::to_string(magnitude / 100);
    if (magnitude % 100 != 0) {
        // The tenths digit is written even when it is 0, so 105 becomes «1.05». A hundredths digit
        // of 0 is dropped, so 150 becomes «1.5».
        text += '.' + std::to_string(magnitude % 100 / 10);
        if (magnitude % 10 != 0)
            text += std::to_string(magnitude % 10);
    }
    return text;
}

// `isType` decides which fields count: a type condition uses `op` and `type`, any other one
// `label`, `op` and `bound`.
struct Condition {
    bool isType = false;
    std::string label; // the reference's own folding of what was typed
    std::string op;
    // In hundredths, like the values it is compared with, so equality is exact and no floating
    // point is involved.
    long long bound = 0;
    std::string type;
};

// Anything that is not one of the five signs tested is taken as «>=», so callers must pass only
// the six known signs.
bool referenceHolds(const std::string& op, long long value, long long bound) {
    if (op == "=")
        return value == bound;
    if (op == "!=")
        return value != bound;
    if (op == "<")
        return value < bound;
    if (op == "<=")
        return value <= bound;
    if (op == ">")
        return value > bound;
    return value >= bound;
}

// The filter's outcome for the typed conditions against the reference's own reading of `conditions`.
void expectAgreement(const std::string& text, const std::vector<Condition>& conditions,
                     const hoardex::ObjectMap& source) {
    // The ASSERTs in this function return from it alone. Callers that loop have to look at
    // HasFatalFailure() afterwards, or they would carry on after a mismatch.
    const hoardex::ConditionsParse parsed = hoardex::parseConditions(text);
    ASSERT_TRUE(parsed.ok) << text;
    const hoardex::FilterOutcome outcome = hoardex::runValueFilter(parsed.conditions, source);
    ASSERT_TRUE(outcome.ok());

    // The reference: every condition on every entry, then sorted by the first numeric one.
    struct Row {
        std::string name;
        long long rank;
    };
    std::vector<Row> expected;
    // Points at the first condition that is not about the type. With type conditions alone it
    // stays null, each rank remains 0 and the stable sort leaves the rows in the source's order.
    const Condition* ranking = nullptr;
    for (const Condition& c : conditions)
        if (!c.isType && !ranking)
            ranking = &c;
    for (const hoardex::ObjectEntry& e : source) {
        const std::string line(e.line);
        bool all = true;
        long long rank = 0;
        for (const Condition& c : conditions) {
            if (c.isType) {
                // The type is the single word after the marker, and the marker must be in the
                // line: the result of find() is used unchecked. If no blank follows, the length
                // comes out huge and substr cuts it at the end of the line.
                const std::size_t at = line.find(cp("Тип предмета: ")) + cp("Тип предмета: ").size();
                const std::string type = line.substr(at, line.find_first_of(" \t", at) - at);
                // Comparing the match with `op == "="` covers both signs: for «=» the types must
                // be equal, for «!=» they must differ.
                all = all && ((folded(type) == folded(c.type)) == (c.op == "="));
                continue;
            }
            const auto v = referenceValue(line, c.label);
            // An entry without the label fails the condition whatever the sign, «!=» included. The
            // order of the operands matters, since `*v` may be read only once `v` is known to hold
            // a value.
            all = all && v && referenceHolds(c.op, *v, c.bound);
            // Compares addresses, not contents, so a later condition on the same label cannot
            // replace the rank. That is why the loop takes its conditions by reference.
            if (v && &c == ranking)
                rank = *v;
        }
        if (all)
            expected.push_back({std::string(e.name), rank});
    }
    // «<» and «<=» put the smallest values first. The other four signs, «=» and «!=» among them,
    // put the largest first.
    const bool descending = ranking && ranking->op != "<" && ranking->op != "<=";
    std::stable_sort(expected.begin(), expected.end(), [descending](const Row& a, const Row& b) {
        // Equal ranks compare as false both ways, as a strict ordering must, and the stable sort
        // then keeps them in the source's order.
        return a.rank != b.rank && (descending ? a.rank > b.rank : a.rank < b.rank);
    });

    std::vector<std::string> got;
    for (const hoardex::ObjectEntry& e : outcome.ranked)
        got.emplace_back(e.name);
    std::vector<std::string> want;
    for (const Row& r : expected)
        want.push_back(r.name);
    ASSERT_EQ(got, want) << "conditions: " << text;
    ASSERT_EQ(outcome.found.size(), want.size());
    ASSERT_EQ(outcome.hits, static_cast<int>(want.size()));
}

TEST(ValueFilterReference, AgreesOnRandomLinesAndConditions) {
    // As the user might type each label: case and runs of spaces change nothing.
    const std::vector<std::string> labels = {cp("к силе"),
                                             cp("К  Силе"),
                                             cp("к ловкости"),
                                             cp("вес"),
                                             cp("рента"),
                                             cp("прочность"),
                                             cp("hitroll"),
                                             cp("сила"),
                                             cp("среднее"),
                                             cp("силе"),
                                             cp("наименьший уровень"),
                                             cp("Наименьший \t уровень")};
    const std::vector<std::string> types = {cp("КОЛЬЦО"), cp("ОРУЖИЕ"), cp("БРОНЯ")};
    // %d is a number, possibly with a fraction; %u one without a sign of its own.
    const std::vector<std::string> pieces = {cp(" +%u к силе"),
                                             cp(" -%u к ловкости"),
                                             cp(" Вес: %d,"),
                                             cp(" Рента: %d"),
                                             cp(" Прочность : %u/100"),
                                             cp(" HITROLL +%u"),
                                             cp(" Требует : Сила %d"),
                                             cp(" среднее %u.5."),
                                             cp(" СИЛА"),
                                             cp(" Силач %d"),
                                             cp(" весь %d"),
                                             cp(" +%u К СИЛЕ"),
                                             cp(" Вес:%d"),
                                             cp(" Наименьший уровень: %u"),
                                             cp(" +%u ак силе")};
    const std::vector<std::string> blanks = {" ", " ", " ", "  ", "\t", " \t "};
    const std::vector<std::string> ops = {"=", "!=", "<", "<=", ">", ">="};
    // The fixed seed makes one build go through the same cases on each run, so a failure can be
    // repeated. Adding or removing a call to `random` changes all the cases after it.
    std::mt19937 random(20261224);
    // Mostly whole numbers, so that equal values are common; otherwise tenths and hundredths.
    const auto number = [&](bool signedToo) {
        // Two times in three a whole number from 0 to 11. Otherwise 0 to 59 counted in tenths or
        // in hundredths, so at most 5.9 or 0.59. With a sign allowed, one in five is negated.
        long long hundredths = static_cast<long long>(random() % 12) * 100;
        if (random() % 3 == 0)
            hundredths = static_cast<long long>(random() % 60) * (random() % 2 ? 10 : 1);
        if (signedToo && random() % 5 == 0)
            hundredths = -hundredths;
        return hundredths;
    };
    for (int round = 0; round < 300; ++round) {
        // The views handed to `source` point into these strings. A deque leaves its elements in
        // place on push_back, whereas a growing vector would move them and leave the views
        // dangling.
        std::deque<std::string> lines;
        hoardex::ObjectMap source;
        const int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            // Up to 40 lines share 30 names, so names can repeat. The reference therefore walks
            // `source`, not `lines`, and sees the same entries as the filter. The « x» ends the
            // type with a blank even when no piece follows.
            std::string line = cp("Объект '") + "n" + std::to_string(random() % 30) + cp("', Тип предмета: ") +
                               types[random() % types.size()] + " x";
            for (int j = static_cast<int>(random() % 6); j > 0; --j) {
                std::string piece = pieces[random() % pieces.size()];
                for (const char* slot : {"%d", "%u"})
                    if (const std::size_t at = piece.find(slot); at != std::string::npos)
                        piece.replace(at, 2, written(slot[1] == 'd' ? number(true) : number(false)));
                // Every space but the leading one may be a run of spaces and tabs.
                std::string spaced(1, piece[0]);
                for (std::size_t c = 1; c < piece.size(); ++c)
                    spaced += piece[c] == ' ' ? blanks[random() % blanks.size()] : std::string(1, piece[c]);
                line += spaced;
            }
            lines.push_back(line);
            // «Объект '» takes 8 bytes in Windows-1251, one for each character, so the name starts
            // at 8 and runs up to the next quote.
            source.insert(std::string_view(lines.back()).substr(8, lines.back().find('\'', 8) - 8), lines.back());
        }
        std::string text;
        std::vector<Condition> conditions;
        for (int c = 1 + static_cast<int>(random() % 3); c > 0; --c) {
            if (!text.empty())
                text += ", ";
            Condition condition;
            if (random() % 4 == 0) {
                condition.isType = true;
                condition.op = random() % 2 ? "=" : "!=";
                condition.type = types[random() % types.size()];
                text += cp("тип ") + condition.op + " " + condition.type;
            } else {
                const std::string& label = labels[random() % labels.size()];
                condition.label = folded(label);
                condition.op = ops[random() % ops.size()];
                // Shifting by 2 makes bounds below zero common and keeps them near the values: a
                // drawn 3 becomes 1, a drawn 0 becomes -2.
                condition.bound = number(true) - 200;
                text += label + " " + condition.op + " " + written(condition.bound);
            }
            conditions.push_back(condition);
        }
        expectAgreement(text, conditions, source);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// The example database and a generated corpus, against every sign and a few bounds on the labels the README names.
TEST(ValueFilterReference, AgreesOnTheExampleAndAGeneratedCorpus) {
    std::deque<std::string> lines;
    const auto add = [&](hoardex::ObjectMap& source, std::string line) {
        // The file is opened in binary, so getline leaves the carriage return of a CRLF ending on
        // the line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string head = cp("Объект '");
        const std::size_t at = line.find(head);
        // Hands a missing head on as npos, so the one test below catches a missing head and a
        // missing closing quote alike. Lines without the type marker are left out too, as the
        // reference needs it to read the type.
        const std::size_t end = at == std::string::npos ? at : line.find('\'', at + head.size());
        if (end == std::string::npos || line.find(cp("Тип предмета: ")) == std::string::npos)
            return;
        // The line is moved into the deque first and the views are taken from the stored copy,
        // because `line` ends with this call. The offsets found above stay right, as the text is
        // the same.
        lines.push_back(std::move(line));
        const std::string_view kept = lines.back();
        source.insert(kept.substr(at + head.size(), end - at - head.size()), kept);
    };
    hoardex::ObjectMap example;
    std::ifstream in(std::string(HOARDEX_EXAMPLES) + "/items.txt", std::ios::binary);
    for (std::string line; std::getline(in, line);)
        add(example, line);
    // An unopened file would leave the map empty, and both sides would then agree on nothing; this
    // keeps the comparison from passing that way.
    ASSERT_GT(example.size(), 10u);
    hoardex::ObjectMap generated;
    hoardex::bench::LoreOptions options;
    options.durability = true;
    const hoardex::bench::LoreGenerator generator(options);
    for (std::uint64_t i = 0; i < 2500; ++i) {
        std::string line;
        if (generator.appendLine(i, line))
            add(generated, line);
    }
    ASSERT_GT(generated.size(), 2000u);

    const std::vector<std::string> labels = {
        cp("к силе"),   cp("к ловкости"),         cp("к броне"), cp("Вес"),     cp("Цена"),
        cp("Рента"),    cp("Наименьший уровень"), cp("Сила"),    cp("HITROLL"), cp("ВСЕГО"),
        cp("ЛОВКОСТЬ"), cp("Прочность"),          cp("среднее")};
    const std::vector<std::string> ops = {"=", "!=", "<", "<=", ">", ">="};
    // Two sources, 13 labels, 6 signs and 4 bounds make 624 comparisons. The bounds are in
    // hundredths, so 750 is typed as «7.5».
    for (const hoardex::ObjectMap* source : {&example, &generated})
        for (const std::string& label : labels)
            for (const std::string& op : ops)
                for (const long long bound : {-100LL, 0LL, 750LL, 25000LL}) {
                    Condition condition;
                    condition.label = folded(label);
                    condition.op = op;
                    condition.bound = bound;
                    expectAgreement(label + " " + op + " " + written(bound), {condition}, *source);
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
}

} // namespace
