#include "search/SearchPlan.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace hoardex {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiAlnum(char c) {
    return isDigit(c) || isAsciiLetter(c);
}

// Bytes with a meaning outside a class. PCRE takes a lone ']' or '}' as itself, but a pattern
// holding one is rare enough to leave to PCRE.
bool isPatternSyntax(char c) {
    return std::strchr(".^$[]()?*+{}|\\", c) != nullptr && c != '\0';
}

// "{n}", "{n,}" or "{n,m}" at p[i]; anything else starting with '{' is a literal brace to PCRE.
std::size_t braceQuantifierLength(std::string_view p, std::size_t i) {
    std::size_t j = i + 1;
    const std::size_t digitsFrom = j;
    while (j < p.size() && isDigit(p[j]))
        ++j;
    if (j == digitsFrom || j >= p.size())
        return 0;
    if (p[j] == ',') {
        ++j;
        while (j < p.size() && isDigit(p[j]))
            ++j;
    }
    return j < p.size() && p[j] == '}' ? j + 1 - i : 0;
}

std::size_t quantifierLength(std::string_view p, std::size_t i) {
    if (i >= p.size())
        return 0;
    if (p[i] == '*' || p[i] == '+' || p[i] == '?')
        return 1;
    return p[i] == '{' ? braceQuantifierLength(p, i) : 0;
}

// Escapes that consume nothing after their letter and match one character or none; any other
// letter or digit after a backslash (\Q, \c, \x, \p, back references, ...) ends the reading.
bool isSimpleEscape(char c) {
    return std::strchr("dDsSwWhHvVbBAzZG", c) != nullptr;
}

// Escapes that change how the bytes after them are read, inside a class or a group.
bool changesReading(char c) {
    return c == 'c' || c == 'Q' || c == 'E';
}

// p[i] is '['; moves i past the closing ']'.
bool skipClass(std::string_view p, std::size_t& i) {
    const std::size_t n = p.size();
    ++i;
    if (i < n && p[i] == '^')
        ++i;
    if (i < n && p[i] == ']')
        ++i;
    while (i < n) {
        const char c = p[i];
        if (c == ']') {
            ++i;
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= n || changesReading(p[i + 1]))
                return false;
            i += 2;
            continue;
        }
        if (c == '[' && i + 1 < n && (p[i + 1] == ':' || p[i + 1] == '.' || p[i + 1] == '='))
            return false;
        ++i;
    }
    return false;
}

// After "(?" at p[i]: false for a comment or an option setting that turns on extended syntax,
// where a ')' or '#' would no longer mean what the scan below assumes.
bool groupKeepsReading(std::string_view p, std::size_t i) {
    if (i + 1 < p.size() && p[i + 1] == '*')
        return false;
    if (i + 2 >= p.size() || p[i + 1] != '?')
        return true;
    std::size_t j = i + 2;
    if (p[j] == '#')
        return false;
    while (j < p.size() && (isAsciiLetter(p[j]) || p[j] == '-')) {
        if (p[j] == 'x')
            return false;
        ++j;
    }
    return true;
}

// p[i] is '('; moves i past the matching ')'.
bool skipGroup(std::string_view p, std::size_t& i) {
    const std::size_t n = p.size();
    int depth = 0;
    while (i < n) {
        const char c = p[i];
        if (c == '\\') {
            if (i + 1 >= n || changesReading(p[i + 1]))
                return false;
            i += 2;
        } else if (c == '[') {
            if (!skipClass(p, i))
                return false;
        } else if (c == '(') {
            if (!groupKeepsReading(p, i))
                return false;
            ++depth;
            ++i;
        } else if (c == ')') {
            ++i;
            if (--depth == 0)
                return true;
        } else {
            ++i;
        }
    }
    return false;
}

// A group at the top level that is sure to leave the literals around it as they are: plain and
// non-capturing groups, lookaround, atomic groups and branch resets. Option settings would change
// how the following literals match.
bool isPlainGroupStart(std::string_view p, std::size_t i) {
    if (i + 1 >= p.size() || p[i + 1] == '*')
        return false;
    if (p[i + 1] != '?')
        return true;
    if (i + 2 >= p.size())
        return false;
    const char k = p[i + 2];
    if (k == ':' || k == '=' || k == '!' || k == '>' || k == '|')
        return true;
    return k == '<' && i + 3 < p.size() && (p[i + 3] == '=' || p[i + 3] == '!');
}

// A pattern of literal bytes and top-level '|' only: its branches, unescaped.
std::optional<std::vector<std::string>> literalBranches(std::string_view p) {
    std::vector<std::string> branches(1);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\') {
            if (i + 1 >= p.size() || isAsciiAlnum(p[i + 1]))
                return std::nullopt;
            branches.back() += p[++i];
        } else if (c == '|') {
            branches.emplace_back();
        } else if (isPatternSyntax(c)) {
            return std::nullopt;
        } else {
            branches.back() += c;
        }
    }
    return branches;
}

// A class that holds every byte, such as [\s\S]: with '*' it takes any text at all.
bool isAnyByteClass(std::string_view cls) {
    for (const char* any : {"[\\s\\S]", "[\\S\\s]", "[\\d\\D]", "[\\D\\d]", "[\\w\\W]", "[\\W\\w]"})
        if (cls == any)
            return true;
    return false;
}

struct Runs {
    std::vector<std::string> literals; // in the order a match holds them
    bool onlyGaps = true;              // nothing but the literals and any-text gaps between them
    int prefixWidth = -1;              // bytes of every match before literals[0], when that is fixed
    bool startAssertion = false;       // \G: a start offset would change what the pattern means
    // A pattern that ends in '$': the one-byte elements right before it, which every match ends
    // with, and whether they are the whole pattern.
    std::vector<std::string> tail{};
    bool tailIsAll = false;
};

// Lookaround takes no bytes of the match.
bool isLookaround(std::string_view p, std::size_t i) {
    if (i + 2 >= p.size() || p[i + 1] != '?')
        return false;
    const char k = p[i + 2];
    return k == '=' || k == '!' || (k == '<' && i + 3 < p.size() && (p[i + 3] == '=' || p[i + 3] == '!'));
}

Runs requiredRuns(std::string_view p, bool top);

// The least number of times a quantifier at p[i] lets its element match.
std::size_t quantifierMinimum(std::string_view p, std::size_t i) {
    if (p[i] == '*' || p[i] == '?')
        return 0;
    if (p[i] == '+')
        return 1;
    std::size_t least = 0;
    for (std::size_t j = i + 1; j < p.size() && isDigit(p[j]) && least < 100000; ++j)
        least = least * 10 + static_cast<std::size_t>(p[j] - '0');
    return least;
}

// The branches of p at its own level, split at its '|'; nullopt where the scan cannot follow.
std::optional<std::vector<std::string_view>> branchesOf(std::string_view p) {
    std::vector<std::string_view> branches;
    std::size_t from = 0;
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\\') {
            if (i + 1 >= p.size() || changesReading(p[i + 1]))
                return std::nullopt;
            i += 2;
        } else if (c == '[') {
            if (!skipClass(p, i))
                return std::nullopt;
        } else if (c == '(') {
            if (!groupKeepsReading(p, i) || !skipGroup(p, i))
                return std::nullopt;
        } else if (c == ')') {
            return std::nullopt;
        } else {
            if (c == '|') {
                branches.push_back(p.substr(from, i - from));
                from = i + 1;
            }
            ++i;
        }
    }
    branches.push_back(p.substr(from));
    return branches;
}

// The longest text that lies within a required literal of every branch: each match, whichever
// branch it takes, holds it. Empty when there is none.
std::string sharedLiteral(const std::vector<Runs>& branches) {
    constexpr std::size_t kLongest = 64;
    std::string best;
    for (const std::string& candidate : branches.front().literals) {
        const std::size_t most = std::min(candidate.size(), kLongest);
        for (std::size_t length = most; length > best.size(); --length) {
            bool found = false;
            for (std::size_t at = 0; at + length <= candidate.size() && !found; ++at) {
                const std::string_view piece(candidate.data() + at, length);
                found = std::all_of(branches.begin() + 1, branches.end(), [&](const Runs& b) {
                    return std::any_of(b.literals.begin(), b.literals.end(),
                                       [&](const std::string& l) { return l.find(piece) != std::string::npos; });
                });
                if (found)
                    best = std::string(piece);
            }
        }
    }
    return best;
}

// The literals every match of a pattern must hold, in order, also across its top-level '|'.
std::vector<std::string> requiredLiterals(std::string_view p) {
    const auto branches = branchesOf(p);
    if (!branches)
        return {};
    if (branches->size() == 1)
        return requiredRuns(p, false).literals;
    std::vector<Runs> each;
    for (const std::string_view b : *branches)
        each.push_back(requiredRuns(b, false));
    std::string shared = sharedLiteral(each);
    if (shared.empty())
        return {};
    return {std::move(shared)};
}

// The inside of a group that matches what its inside matches: plain, non-capturing, atomic and
// branch reset groups; empty for any other.
std::optional<std::string_view> groupInside(std::string_view group) {
    if (group.size() < 2)
        return std::nullopt;
    std::string_view inside = group.substr(1, group.size() - 2);
    if (!inside.starts_with('?'))
        return inside;
    if (inside.starts_with("?:") || inside.starts_with("?>") || inside.starts_with("?|"))
        return inside.substr(2);
    return std::nullopt;
}

bool isOneByteElement(std::string_view e);

// The runs of literal bytes that every match must contain, in order, the required texts of
// groups among them. Empty when the pattern has an alternation at its own level or anything the
// scan does not follow. `top`: p is the whole pattern, not the inside of a group.
Runs requiredRuns(std::string_view p, bool top) {
    Runs runs;
    std::string run;
    const auto flush = [&] {
        if (!run.empty())
            runs.literals.push_back(std::move(run));
        run.clear();
    };
    const std::size_t n = p.size();
    std::size_t i = 0;
    // What the elements before the first literal take of a match: `width` bytes while `fixed`.
    std::size_t width = 0;
    bool fixed = true;
    bool firstRun = true;
    // The one-byte elements since the last element of any other kind, and whether they began
    // the pattern.
    std::vector<std::string> trailing;
    bool rowFromStart = true;
    bool tailEnd = false;
    // A pattern that opens with a lookbehind of literal bytes, such as «(?<=Сила )\d\d»: every
    // match begins right after that text, which comes first, before the other literals.
    if (top && p.starts_with("(?<=")) {
        std::size_t end = 0;
        if (skipGroup(p, end) && quantifierLength(p, end) == 0) {
            auto inner = literalBranches(p.substr(4, end - 5));
            if (inner && inner->size() == 1 && !inner->front().empty()) {
                runs.prefixWidth = -static_cast<int>(inner->front().size());
                runs.literals.push_back(std::move(inner->front()));
                runs.onlyGaps = false; // the text after it follows at once, not after any gap
                firstRun = false;
                rowFromStart = false;
                i = end;
            }
        }
    }
    while (i < n) {
        const char c = p[i];
        const std::size_t from = i;
        bool literal = false;
        bool anyByte = false;
        char byte = 0;
        std::vector<std::string> inner; // what a group's every match holds
        std::size_t takes = 1;          // bytes the element matches, when it is not a group
        if (c == '\\') {
            if (i + 1 >= n)
                return {};
            const char d = p[i + 1];
            if (!isAsciiAlnum(d)) {
                literal = true;
                byte = d;
            } else if (isDigit(d)) {
                // A back reference, or an octal byte: some bytes, none of them known here.
                fixed = false;
                std::size_t end = i + 2;
                while (end < n && isDigit(p[end]))
                    ++end;
                i = end - 2;
            } else if (!isSimpleEscape(d)) {
                return {};
            }
            if (std::strchr("bBAzZG", d) != nullptr)
                takes = 0;
            runs.startAssertion = runs.startAssertion || d == 'G';
            i += 2;
        } else if (c == '[') {
            if (!skipClass(p, i))
                return {};
            anyByte = isAnyByteClass(p.substr(from, i - from));
        } else if (c == '(') {
            if (!isPlainGroupStart(p, i))
                return {};
            if (isLookaround(p, i))
                takes = 0;
            else
                fixed = false;
            if (!skipGroup(p, i))
                return {};
            if (takes != 0)
                if (const auto inside = groupInside(p.substr(from, i - from)))
                    inner = requiredLiterals(*inside);
        } else if (c == ')' || c == '|' || quantifierLength(p, i) != 0) {
            return {};
        } else if (c == '^' || c == '$') {
            takes = 0;
            ++i;
        } else if (c == '.') {
            ++i;
        } else {
            literal = true;
            byte = c;
            ++i;
        }
        if (const std::size_t q = quantifierLength(p, i)) {
            // Only a greedy or lazy '*' on an any-byte class is a gap; a possessive one takes the
            // rest of the line and gives nothing back.
            const bool star = p[i] == '*';
            const std::size_t least = quantifierMinimum(p, i);
            const std::size_t repeats = p[i] == '{' && p.substr(i, q).find(',') == std::string_view::npos ? least : 0;
            const std::string_view element = p.substr(from, i - from);
            i += q;
            bool possessive = false;
            if (i < n && (p[i] == '+' || p[i] == '?')) {
                possessive = p[i] == '+';
                ++i;
            }
            if (quantifierLength(p, i) != 0)
                return {};
            if (!(anyByte && star && !possessive))
                runs.onlyGaps = false;
            fixed = false;
            flush();
            if (least > 0)
                for (std::string& text : inner)
                    runs.literals.push_back(std::move(text));
            if (repeats > 0 && repeats <= 256 && !possessive && isOneByteElement(element)) {
                trailing.insert(trailing.end(), repeats, std::string(element));
            } else {
                trailing.clear();
                rowFromStart = false;
            }
            continue;
        }
        if (isOneByteElement(p.substr(from, i - from))) {
            trailing.emplace_back(p.substr(from, i - from));
        } else if (c == '$' && i == n && top) {
            tailEnd = true;
        } else {
            trailing.clear();
            rowFromStart = false;
        }
        if (literal && firstRun && run.empty() && runs.literals.empty()) {
            firstRun = false;
            if (fixed)
                runs.prefixWidth = static_cast<int>(width);
        }
        width += takes;
        if (literal) {
            run += byte;
        } else {
            runs.onlyGaps = false;
            flush();
            for (std::string& text : inner)
                runs.literals.push_back(std::move(text));
        }
    }
    flush();
    if (tailEnd && !trailing.empty()) {
        runs.tailIsAll = rowFromStart;
        runs.tail = std::move(trailing);
    }
    return runs;
}

// A class, an escape for one of PCRE's classes, or '.', and nothing else: whatever it matches is
// one byte, whose neighbours it does not look at.
bool isOneByteClass(std::string_view p) {
    if (p == ".")
        return true;
    if (p.size() == 2 && p[0] == '\\')
        return std::strchr("dDsSwWhHvV", p[1]) != nullptr && p[1] != '\0';
    std::size_t end = 0;
    return !p.empty() && p[0] == '[' && skipClass(p, end) && end == p.size();
}

// One byte of any match, whatever its neighbours: a literal byte, an escaped one or a class.
bool isOneByteElement(std::string_view e) {
    if (e.size() == 1)
        return !isPatternSyntax(e[0]) || e[0] == '.';
    if (e.size() == 2 && e[0] == '\\' && !isAsciiAlnum(e[1]))
        return true;
    return isOneByteClass(e);
}

// One element that matches one byte whatever its neighbours, at p[i], and the {n} that repeats it:
// its pattern text and the count, i moved past both. Nothing when p[i] starts anything else or
// the element carries a repeat other than {n}.
std::optional<std::pair<std::string, std::size_t>> readElement(std::string_view p, std::size_t& i) {
    constexpr std::size_t kMostRepeats = 256;
    const std::size_t from = i;
    const char c = p[i];
    if (c == '\\') {
        if (i + 1 >= p.size())
            return std::nullopt;
        const char d = p[i + 1];
        if (isAsciiAlnum(d) && std::strchr("dDsSwWhHvV", d) == nullptr)
            return std::nullopt;
        i += 2;
    } else if (c == '[') {
        if (!skipClass(p, i))
            return std::nullopt;
    } else if (isPatternSyntax(c) && c != '.') {
        return std::nullopt;
    } else {
        ++i;
    }
    std::string element(p.substr(from, i - from));
    std::size_t count = 1;
    if (const std::size_t q = i < p.size() && p[i] == '{' ? braceQuantifierLength(p, i) : 0) {
        const std::string_view digits = p.substr(i + 1, q - 2);
        if (digits.find(',') != std::string_view::npos || digits.size() > 3)
            return std::nullopt;
        count = static_cast<std::size_t>(std::stoi(std::string(digits)));
        i += q;
    }
    if (quantifierLength(p, i) != 0 || count > kMostRepeats)
        return std::nullopt;
    return std::pair{std::move(element), count};
}

// The elements of a pattern that matches a fixed row of single bytes, each element matching one
// byte whatever its neighbours, with its repeats {n} written out; nullopt for any other pattern.
std::optional<std::vector<std::string>> byteElements(std::string_view p) {
    constexpr std::size_t kMostBytes = 256;
    std::vector<std::string> elements;
    for (std::size_t i = 0; i < p.size();) {
        const auto element = readElement(p, i);
        if (!element || elements.size() + element->second > kMostBytes)
            return std::nullopt;
        elements.insert(elements.end(), element->second, element->first);
    }
    return elements;
}

using Step = SearchPlan::Step;

// Whether a one-byte element is a literal byte, plain or escaped; `byte` is then that byte.
bool isLiteralElement(std::string_view e, char& byte) {
    if ((e.size() == 1 && e[0] != '.') || (e.size() == 2 && e[0] == '\\' && !isAsciiAlnum(e[1]))) {
        byte = e.back();
        return true;
    }
    return false;
}

// The literal bytes of a row, when it holds nothing else.
std::optional<std::string> literalText(const std::vector<std::string>& row) {
    std::string text;
    for (const std::string& element : row) {
        char byte = 0;
        if (!isLiteralElement(element, byte))
            return std::nullopt;
        text += byte;
    }
    return text;
}

// The rows of a group's inside from p[i] up to its ')', each a row of one-byte elements, split at
// '|'; i moved past the ')'. Nothing when the inside holds anything else.
std::optional<std::vector<std::vector<std::string>>> readRows(std::string_view p, std::size_t& i) {
    std::vector<std::vector<std::string>> rows(1);
    while (i < p.size()) {
        if (p[i] == ')') {
            ++i;
            return rows;
        }
        if (p[i] == '|') {
            rows.emplace_back();
            ++i;
            continue;
        }
        auto element = readElement(p, i);
        if (!element)
            return std::nullopt;
        rows.back().insert(rows.back().end(), element->second, element->first);
    }
    return std::nullopt;
}

// The kind of step a group opening at p[i] makes, and how many bytes its opening takes; nothing for
// a group of any other kind.
std::optional<std::pair<Step::Kind, std::size_t>> groupStep(std::string_view p, std::size_t i) {
    const std::string_view rest = p.substr(i);
    if (rest.starts_with("(?:"))
        return std::pair{Step::Kind::OneOf, std::size_t{3}};
    if (rest.starts_with("(?="))
        return std::pair{Step::Kind::Ahead, std::size_t{3}};
    if (rest.starts_with("(?!"))
        return std::pair{Step::Kind::NotAhead, std::size_t{3}};
    if (rest.starts_with("(?<="))
        return std::pair{Step::Kind::Behind, std::size_t{4}};
    if (rest.starts_with("(?<!"))
        return std::pair{Step::Kind::NotBehind, std::size_t{4}};
    if (rest.size() > 1 && rest[1] != '?' && rest[1] != '*')
        return std::pair{Step::Kind::OneOf, std::size_t{1}};
    return std::nullopt;
}

// One element that matches one byte whatever its neighbours, at p[i], with a repeat of it that is
// not {n} («\d*», «[^']+», «.{0,8}», lazy or greedy): a Gap step, i moved past both. Nothing for
// anything else, a possessive repeat among them, which gives nothing back.
std::optional<Step> readGap(std::string_view p, std::size_t& i) {
    constexpr std::size_t kMostBound = 1000;
    std::size_t j = i;
    const char c = p[j];
    if (c == '\\') {
        if (j + 1 >= p.size())
            return std::nullopt;
        const char d = p[j + 1];
        if (isAsciiAlnum(d) && std::strchr("dDsSwWhHvV", d) == nullptr)
            return std::nullopt;
        j += 2;
    } else if (c == '[') {
        if (!skipClass(p, j))
            return std::nullopt;
    } else if (isPatternSyntax(c) && c != '.') {
        return std::nullopt;
    } else {
        ++j;
    }
    std::string element(p.substr(i, j - i));
    const std::size_t q = quantifierLength(p, j);
    if (q == 0)
        return std::nullopt;
    std::size_t least = 0;
    std::size_t most = Step::kNoMost;
    if (p[j] == '+') {
        least = 1;
    } else if (p[j] == '?') {
        most = 1;
    } else if (p[j] == '{') {
        const std::string_view inside = p.substr(j + 1, q - 2);
        const std::size_t comma = inside.find(',');
        if (comma == std::string_view::npos || comma > 4 || inside.size() - comma - 1 > 4)
            return std::nullopt; // {n} is a row of bytes; long counts are left to PCRE
        least = comma == 0 ? 0 : static_cast<std::size_t>(std::stoi(std::string(inside.substr(0, comma))));
        if (comma + 1 < inside.size())
            most = static_cast<std::size_t>(std::stoi(std::string(inside.substr(comma + 1))));
        if (least > kMostBound || (most != Step::kNoMost && (most > kMostBound || most < least)))
            return std::nullopt;
    }
    j += q;
    if (j < p.size() && p[j] == '+')
        return std::nullopt;
    if (j < p.size() && p[j] == '?')
        ++j;
    if (quantifierLength(p, j) != 0)
        return std::nullopt;
    i = j;
    Step gap{Step::Kind::Gap, {{std::move(element)}}, {}};
    gap.least = least;
    gap.most = most;
    return gap;
}

// The numbers of the groups that back references name (\1 to \9, outside classes).
std::vector<int> referencedGroups(std::string_view p) {
    std::vector<int> numbers;
    for (std::size_t i = 0; i < p.size();) {
        if (p[i] == '[') {
            if (!skipClass(p, i))
                break;
        } else if (p[i] == '\\' && i + 1 < p.size()) {
            if (p[i + 1] >= '1' && p[i + 1] <= '9' &&
                std::find(numbers.begin(), numbers.end(), p[i + 1] - '0') == numbers.end())
                numbers.push_back(p[i + 1] - '0');
            i += 2;
        } else {
            ++i;
        }
    }
    return numbers;
}

// A pattern as a row of steps, one-row groups written out and runs of literal bytes joined into
// one Text step; nothing when it holds anything a step does not stand for.
std::optional<std::vector<Step>> stepsOf(std::string_view p) {
    // The matching tries the rows of each OneOf in turn, for every choice of the ones before it.
    constexpr std::size_t kMostChoices = 4096;
    constexpr std::size_t kMostSteps = 1024;
    // Each gap may be tried at every length it can take, for every choice before it.
    constexpr std::size_t kMostGaps = 4;
    std::vector<Step> steps;
    std::size_t choices = 1;
    std::size_t gaps = 0;
    const auto addElement = [&](const std::string& element) {
        char byte = 0;
        if (isLiteralElement(element, byte)) {
            if (steps.empty() || steps.back().kind != Step::Kind::Text)
                steps.push_back({Step::Kind::Text, {{}}, {}});
            steps.back().rows[0].push_back(element);
            steps.back().text += byte;
        } else {
            steps.push_back({Step::Kind::Byte, {{element}}, {}});
        }
    };
    // One group may be repeated: it keeps its steps between marks, and it is matched again where
    // a back reference to it stands. \10 and up would be octal or another group: left to PCRE.
    const std::vector<int> referenced = referencedGroups(p);
    if (referenced.size() > 1)
        return std::nullopt;
    const int repeated = referenced.empty() ? 0 : referenced.front();
    int groups = 0; // the capturing groups opened so far
    bool repeatedEnded = false;
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size() && p[i + 1] >= '1' && p[i + 1] <= '9') {
            if (!repeatedEnded || p[i + 1] - '0' != repeated || (i + 2 < p.size() && isDigit(p[i + 2])) ||
                quantifierLength(p, i + 2) != 0)
                return std::nullopt;
            steps.push_back({Step::Kind::BackRef, {}, {}});
            i += 2;
            continue;
        }
        const bool capturing = c == '(' && i + 1 < p.size() && p[i + 1] != '?' && p[i + 1] != '*';
        if (capturing)
            ++groups;
        if (capturing && groups == repeated) {
            std::size_t end = i;
            if (!skipGroup(p, end) || quantifierLength(p, end) != 0)
                return std::nullopt;
            const std::string_view inside = p.substr(i + 1, end - i - 2);
            steps.push_back({Step::Kind::GroupStart, {}, {}});
            for (std::size_t j = 0; j < inside.size();) {
                if (auto gap = readGap(inside, j)) {
                    if (++gaps > kMostGaps)
                        return std::nullopt;
                    steps.push_back(std::move(*gap));
                    continue;
                }
                auto element = readElement(inside, j);
                if (!element)
                    return std::nullopt;
                for (std::size_t k = 0; k < element->second; ++k)
                    addElement(element->first);
            }
            steps.push_back({Step::Kind::GroupEnd, {}, {}});
            repeatedEnded = true;
            i = end;
            continue;
        }
        std::optional<Step::Kind> assertion;
        if (c == '\\' && i + 1 < p.size() && std::strchr("bBAzZ", p[i + 1]) != nullptr && p[i + 1] != '\0') {
            const char d = p[i + 1];
            assertion = d == 'b'   ? Step::Kind::WordEdge
                        : d == 'B' ? Step::Kind::NotWordEdge
                        : d == 'A' ? Step::Kind::Start
                        : d == 'z' ? Step::Kind::EndOnly
                                   : Step::Kind::End;
            i += 2;
        } else if (c == '^' || c == '$') {
            assertion = c == '^' ? Step::Kind::Start : Step::Kind::End;
            ++i;
        }
        if (assertion) {
            if (quantifierLength(p, i) != 0)
                return std::nullopt;
            steps.push_back({*assertion, {}, {}});
        } else if (c == '(') {
            const auto group = groupStep(p, i);
            if (!group)
                return std::nullopt;
            i += group->second;
            auto rows = readRows(p, i);
            if (!rows || quantifierLength(p, i) != 0)
                return std::nullopt;
            if (group->first == Step::Kind::OneOf && rows->size() == 1) {
                for (const std::string& element : rows->front())
                    addElement(element);
            } else {
                Step step{group->first, std::move(*rows), {}};
                if ((step.kind == Step::Kind::Ahead || step.kind == Step::Kind::Behind) && step.rows.size() == 1)
                    step.text = literalText(step.rows[0]).value_or("");
                if (step.kind == Step::Kind::OneOf) {
                    choices *= step.rows.size();
                    for (const std::vector<std::string>& row : step.rows) {
                        auto text = literalText(row);
                        if (!text || text->empty()) {
                            step.texts.clear();
                            break;
                        }
                        step.texts.push_back(std::move(*text));
                    }
                }
                steps.push_back(std::move(step));
            }
        } else if (auto gap = readGap(p, i)) {
            if (++gaps > kMostGaps)
                return std::nullopt;
            steps.push_back(std::move(*gap));
        } else {
            auto element = readElement(p, i);
            if (!element)
                return std::nullopt;
            for (std::size_t k = 0; k < element->second; ++k)
                addElement(element->first);
        }
        if (choices > kMostChoices || steps.size() > kMostSteps)
            return std::nullopt;
    }
    const bool fromStart = !steps.empty() && steps.front().kind == Step::Kind::Start;
    const bool hasText = std::any_of(steps.begin(), steps.end(),
                                     [](const Step& step) { return !step.text.empty() || !step.texts.empty(); });
    if (!fromStart && !hasText)
        return std::nullopt;
    return steps;
}

// The plan of a pattern that PCRE matches on every line that holds its literals.
SearchPlan regexPlanOf(std::string_view pattern, Runs runs);

} // namespace

SearchPlan planSearch(std::string_view pattern) {
    // PCRE reads the pattern up to its first NUL byte; leave such a pattern wholly to PCRE.
    if (pattern.find('\0') != std::string_view::npos)
        return {};

    if (auto branches = literalBranches(pattern)) {
        if (branches->size() == 1)
            return {SearchPlan::Kind::Literal, std::move(*branches)};
        std::sort(branches->begin(), branches->end(),
                  [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        // A line holding a longer branch also holds any shorter branch inside it.
        std::vector<std::string> kept;
        for (std::string& b : *branches) {
            const bool covered = std::any_of(kept.begin(), kept.end(),
                                             [&](const std::string& k) { return b.find(k) != std::string::npos; });
            if (!covered)
                kept.push_back(std::move(b));
        }
        if (kept.size() == 1)
            return {SearchPlan::Kind::Literal, std::move(kept)};
        return {SearchPlan::Kind::AnyOf, std::move(kept)};
    }

    if (isOneByteClass(pattern))
        return {SearchPlan::Kind::OneByte, {}};
    if (auto elements = byteElements(pattern)) {
        // The longest stretch of literal bytes is the one to find; the other bytes are checked
        // around each place it occurs.
        std::string longest;
        std::size_t longestAt = 0;
        std::string stretch;
        for (std::size_t k = 0; k <= elements->size(); ++k) {
            const std::string* e = k < elements->size() ? &(*elements)[k] : nullptr;
            const bool literal =
                e && ((e->size() == 1 && (*e)[0] != '.') || (e->size() == 2 && !isAsciiAlnum((*e)[1])));
            if (literal) {
                stretch += e->back();
                continue;
            }
            if (stretch.size() > longest.size()) {
                longest = stretch;
                longestAt = k - stretch.size();
            }
            stretch.clear();
        }
        if (!longest.empty()) {
            SearchPlan plan{SearchPlan::Kind::Bytes, {std::move(longest)}};
            plan.prefixWidth = static_cast<int>(longestAt);
            plan.elements = std::move(*elements);
            return plan;
        }
    }
    Runs runs = requiredRuns(pattern, true);
    if (runs.tailIsAll) {
        SearchPlan plan{SearchPlan::Kind::LineEnd, {}};
        plan.elements = std::move(runs.tail);
        return plan;
    }
    if (runs.onlyGaps && !runs.literals.empty())
        return {SearchPlan::Kind::Sequence, std::move(runs.literals)};
    if (auto steps = stepsOf(pattern)) {
        SearchPlan plan{SearchPlan::Kind::Steps, {}};
        for (const Step& step : *steps)
            if (!step.text.empty())
                plan.literals.push_back(step.text);
        plan.steps = std::move(*steps);
        return plan;
    }
    return regexPlanOf(pattern, std::move(runs));
}

SearchPlan planForPcre(std::string_view pattern) {
    if (pattern.find('\0') != std::string_view::npos)
        return {};
    return regexPlanOf(pattern, requiredRuns(pattern, true));
}

namespace {

SearchPlan regexPlanOf(std::string_view pattern, Runs runs) {
    if (runs.literals.empty() && runs.tail.empty())
        runs.literals = requiredLiterals(pattern);
    SearchPlan plan{SearchPlan::Kind::Regex, std::move(runs.literals)};
    // \G inside a group would hold a match to where PCRE was asked to start.
    if (!plan.literals.empty() && !runs.startAssertion && pattern.find("\\G") == std::string_view::npos)
        plan.prefixWidth = runs.prefixWidth;
    plan.elements = std::move(runs.tail);
    return plan;
}

} // namespace

} // namespace hoardex
