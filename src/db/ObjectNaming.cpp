#include "db/ObjectNaming.h"

#include <cstring>

#include "base/Cp1251Literal.h"
#include "db/GameShape.h"

namespace hoardex {

// "Объект '(.*?)'"
const char kFirstShapeNamePattern[] = "\xCE\xE1\xFA\xE5\xEA\xF2 '(.*?)'";
// "Тип предмета: ([А-Я ]+?),? ": capitals А to Я (0xC0-0xDF, no Ё) and the space.
const char kFirstShapeTypePattern[] = "\xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: ([\xC0-\xDF ]+?),? ";

namespace {

constexpr std::string_view kNameStart = "Объект '"_cp;
constexpr std::string_view kTypeStart = "Тип предмета: "_cp;

// Where `what` next stands in `text` from `from`, or npos. Its first byte is looked for with memchr: lines are
// mostly bytes that start nothing.
std::size_t findFrom(std::string_view text, std::string_view what, std::size_t from) {
    while (from + what.size() <= text.size()) {
        const void* hit = std::memchr(text.data() + from, what[0], text.size() - what.size() + 1 - from);
        if (!hit)
            return std::string_view::npos;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        if (std::memcmp(text.data() + at + 1, what.data() + 1, what.size() - 1) == 0)
            return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

bool inTypeClass(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == ' ' || (b >= 0xC0 && b <= 0xDF);
}

} // namespace

std::string_view firstShapeName(std::string_view line) {
    // "." takes every byte but the line feed, so a try that meets one before the apostrophe fails and the next
    // «Объект '» is tried.
    for (std::size_t at = findFrom(line, kNameStart, 0); at != std::string_view::npos;
         at = findFrom(line, kNameStart, at + 1)) {
        const std::size_t begin = at + kNameStart.size();
        for (std::size_t p = begin; p < line.size(); ++p) {
            if (line[p] == '\'')
                return line.substr(begin, p - begin);
            if (line[p] == '\n')
                break;
        }
    }
    return {};
}

std::string_view firstShapeType(std::string_view line) {
    for (std::size_t at = findFrom(line, kTypeStart, 0); at != std::string_view::npos;
         at = findFrom(line, kTypeStart, at + 1)) {
        const std::size_t begin = at + kTypeStart.size();
        // The lazy group grows one byte of the class at a time; after each, ", " and then " " are tried.
        for (std::size_t end = begin; end < line.size() && inTypeClass(line[end]);) {
            ++end;
            if (end + 1 < line.size() && line[end] == ',' && line[end + 1] == ' ')
                return line.substr(begin, end - begin);
            if (end < line.size() && line[end] == ' ')
                return line.substr(begin, end - begin);
        }
    }
    return {};
}

std::optional<ObjectLine> firstShapeObject(std::string_view line) {
    const std::string_view name = firstShapeName(line);
    if (name.empty())
        return std::nullopt;
    const std::string_view type = firstShapeType(line);
    if (type.empty())
        return std::nullopt;
    return ObjectLine{name, type, line};
}

namespace {

constexpr std::string_view kItemStart = "Предмет \""_cp;
constexpr std::string_view kNameEnd = "\", тип : "_cp;

bool isCapital(unsigned char b) {
    return (b >= 0xC0 && b <= 0xDF) || b == 0xA8 || (b >= 'A' && b <= 'Z');
}

// A word of the type's run: capitals, with the dots, hyphens and underscores that may join them.
std::size_t capitalWordEnd(std::string_view s, std::size_t p) {
    bool letter = false;
    std::size_t q = p;
    for (; q < s.size() && s[q] != ' '; ++q) {
        const auto b = static_cast<unsigned char>(s[q]);
        if (isCapital(b))
            letter = true;
        else if (b != '.' && b != '-' && b != '_')
            return p;
    }
    return letter ? q : p;
}

// Whether the byte at `p` may follow a type name: the line's end or anything but a letter or digit.
bool endsWord(std::string_view s, std::size_t p) {
    if (p >= s.size())
        return true;
    const auto b = static_cast<unsigned char>(s[p]);
    return !(b >= 0xC0 || b == 0xA8 || b == 0xB8 || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
             (b >= 'a' && b <= 'z'));
}

std::string_view secondShapeType(std::string_view rest) {
    std::size_t longest = 0;
    for (const std::string_view type : secondShapeTypes())
        if (type.size() > longest && rest.substr(0, type.size()) == type && endsWord(rest, type.size()))
            longest = type.size();
    if (longest > 0)
        return rest.substr(0, longest);
    // A type the list lacks: the words in capitals up to the first that is not.
    std::size_t end = 0;
    for (std::size_t p = 0;;) {
        const std::size_t wordEnd = capitalWordEnd(rest, p);
        if (wordEnd == p)
            break;
        end = wordEnd;
        if (wordEnd + 1 >= rest.size() || rest[wordEnd] != ' ')
            break;
        p = wordEnd + 1;
    }
    return rest.substr(0, end);
}

} // namespace

std::optional<ObjectLine> secondShapeObject(std::string_view line) {
    const std::size_t at = findFrom(line, kItemStart, 0);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t begin = at + kItemStart.size();
    const std::size_t end = findFrom(line, kNameEnd, begin);
    if (end == std::string_view::npos || end == begin)
        return std::nullopt;
    const std::string_view type = secondShapeType(line.substr(end + kNameEnd.size()));
    if (type.empty())
        return std::nullopt;
    return ObjectLine{line.substr(begin, end - begin), type, line};
}

} // namespace hoardex
