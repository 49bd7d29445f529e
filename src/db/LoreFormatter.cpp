#include "db/LoreFormatter.h"

#include <optional>

#include "regex/pRegex.h"

namespace hoardex {

// clang-format off
const std::string_view kLoreKeywordPattern =
    "(\xCD\xE0\xE2\xE5\xF0\xED\xEE\xE5|" // (Наверное|
    "\xD4\xEB\xE0\xE3\xE8|" // Флаги|
    "\xC0\xF4\xF4\xE5\xEA\xF2\xFB|" // Аффекты|
    "\xC2\xE5\xF1|" // Вес|
    "\xCA\xF2\xEE|" // Кто|
    "\xCD\xE0\xE8\xEC\xE5\xED\xFC\xF8\xE8\xE9|" // Наименьший|
    "\xC7\xE0\xEA\xEB\xE8\xED\xE0\xED\xE8.|" // Заклинани.|
    "\xD1\xEA\xEE\xEB\xFC\xEA\xEE|" // Сколько|
    "\xCF\xF0\xE8\xEC\xE5\xF7.*|" // Примеч.*|
    "\xDD\xF4\xF4\xE5\xEA\xF2\xFB?|" // Эффекты?|
    "\xD1\xC8\xCB\xC0|" // СИЛА|
    "\xCB\xCE\xC2\xCA\xCE\xD1\xD2\xDC|" // ЛОВКОСТЬ|
    "\xCC\xD3\xC4\xD0\xCE\xD1\xD2\xDC|" // МУДРОСТЬ|
    "\xC8\xCD\xD2\xC5\xCB\xCB\xC5\xCA\xD2|" // ИНТЕЛЛЕКТ|
    "\xD1\xD2\xCE\xC9\xCA\xCE\xD1\xD2\xDC|" // СТОЙКОСТЬ|
    "\xD2\xC5\xCB\xCE\xD1\xCB\xCE\xC6\xC5\xCD\xC8\xC5|" // ТЕЛОСЛОЖЕНИЕ|
    "HITROLL|" // HITROLL|
    "DAMROLL|" // DAMROLL|
    "\xD0\xC0\xC7\xD3\xCC|" // РАЗУМ|
    "\xC2\xCE\xC4\xC0|" // ВОДА|
    "\xC7\xC5\xCC\xCB\xDF|" // ЗЕМЛЯ|
    "\xC2\xCE\xC7\xC4\xD3\xD5|" // ВОЗДУХ|
    "\xCE\xC3\xCE\xCD\xDC|" // ОГОНЬ|
    "ADD_SLOT_.*|" // ADD_SLOT_.*|
    "((\\+|" // ((\+|
    "\\-)\\d+ \xEA )|" // \-)\d+ к )|
    "\xC2\xCE\xD1\xD2.*|" // ВОСТ.*|
    "\xC2\xD1\xC5\xC3\xCE.*|" // ВСЕГО.*|
    "\xD2\xF0\xE5\xE1\xF3\xE5\xF2|" // Требует|
    "\xD1\xE8\xEB\xE0|" // Сила|
    "\xCA\xEB\xE0\xF1\xF1)"; // Класс)
// clang-format on

const char* const kLoreTemplate = "\r\n$1";

// Объект не соответствует формату лоров.
const std::string_view kNotLoreNotice =
    "\xCE\xE1\xFA\xE5\xEA\xF2 \xED\xE5 \xF1\xEE\xEE\xF2\xE2\xE5\xF2\xF1\xF2\xE2\xF3\xE5\xF2 "
    "\xF4\xEE\xF0\xEC\xE0\xF2\xF3 \xEB\xEE\xF0\xEE\xE2.";

namespace {
// The pattern never changes, so it is compiled once per thread, with PCRE's JIT, for the thread's
// life: a pRegex serves one thread at a time, and the search formats its hits on several.
pRegex& keywordPattern() {
    thread_local pRegex keywords{std::string(kLoreKeywordPattern)};
    thread_local const bool jit = (keywords.enableJit(), true);
    (void)jit;
    return keywords;
}

// Substitutes in place; false when the line holds no keyword.
bool breakBeforeKeywords(std::string& line) {
    pRegex& keywords = keywordPattern();
    const std::int32_t references = keywords.substitute(line, kLoreTemplate, "g");
    // A failed match leaves the line as it was: better the plain text than the notice.
    return references != 0 || keywords.failed();
}

// Whether a field of the shape starts `rest`; `listHead` tells whether it is one whose indented lines follow.
bool startsField(std::string_view rest, const GameShape& shape, bool& listHead) {
    for (const FieldStart& field : shape.fieldStarts) {
        if (rest.substr(0, field.text.size()) != field.text)
            continue;
        if (field.colonAfterBlanks) {
            std::size_t p = field.text.size();
            while (p < rest.size() && rest[p] == ' ')
                ++p;
            if (p == rest.size() || rest[p] != ':')
                continue;
        }
        listHead = false;
        for (const std::string_view head : shape.listHeads)
            listHead = listHead || rest.substr(0, head.size()) == head;
        return true;
    }
    return false;
}

// An indented line of a list as it stands joined: three spaces, then text.
bool startsListLine(std::string_view rest) {
    return rest.size() > 3 && rest.substr(0, 3) == "   " && rest[3] != ' ';
}

// False when the line holds no field at all.
bool layOutFields(std::string_view line, const GameShape& shape, std::string& out) {
    bool lore = line.find(shape.objectStart) != std::string_view::npos;
    // The name is the player's text, whatever words it holds.
    const std::optional<ObjectLine> object = shape.objectOf(line);
    const std::size_t nameFrom = object ? static_cast<std::size_t>(object->name.data() - line.data()) : 0;
    const std::size_t nameTo = object ? nameFrom + object->name.size() : 0;
    bool inList = false;
    std::size_t from = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i == nameFrom && nameTo > nameFrom)
            i = nameTo;
        // Only a space that stands alone can be the one that joined two printed lines: runs of spaces are the
        // game's own («броня       : 3», «палец.   Можно»), or a joining space and a list line's indent.
        if (line[i] != ' ' || (i > 0 && line[i - 1] == ' '))
            continue;
        const std::string_view rest = line.substr(i + 1);
        bool listHead = false;
        const bool field = startsField(rest, shape, listHead);
        if (!field && !(inList && startsListLine(rest)))
            continue;
        if (field)
            inList = listHead;
        out.append(line.substr(from, i - from));
        out += "\r\n";
        from = i + 1;
        lore = true;
    }
    out.append(line.substr(from));
    return lore;
}

} // namespace

std::string formatLore(std::string line, const GameShape& shape) {
    if (shape.layout == GameShape::Layout::Fields) {
        std::string out;
        if (!layOutFields(line, shape, out))
            return std::string(kNotLoreNotice);
        return out;
    }
    if (!breakBeforeKeywords(line))
        return std::string(kNotLoreNotice);
    return line;
}

void appendFormattedLore(std::string_view line, std::string& out, const GameShape& shape) {
    if (shape.layout == GameShape::Layout::Fields) {
        const std::size_t before = out.size();
        if (!layOutFields(line, shape, out)) {
            out.resize(before);
            out.append(kNotLoreNotice);
        }
        return;
    }
    thread_local std::string work;
    work.assign(line);
    if (breakBeforeKeywords(work))
        out.append(work);
    else
        out.append(kNotLoreNotice);
}

} // namespace hoardex
