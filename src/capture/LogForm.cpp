#include "capture/LogForm.h"

#include <algorithm>
#include <cstring>

namespace hoardex {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsCaseless(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[at + i]) != word[i])
            return false;
    return true;
}

bool isTagStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!' || c == '?';
}

// A code point as code page 1251, or nothing when the code page lacks it.
std::optional<std::string> codePoint(unsigned long value) {
    if (value == 0 || value > 0x10FFFF)
        return std::nullopt;
    std::string utf8;
    if (value < 0x80) {
        utf8 += static_cast<char>(value);
    } else if (value < 0x800) {
        utf8 += static_cast<char>(0xC0 | (value >> 6));
        utf8 += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (value >> 12));
        utf8 += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (value >> 18));
        utf8 += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (value & 0x3F));
    }
    Converted converted = toCp1251(utf8, TextEncoding::Utf8);
    if (converted.unconvertible != 0 || converted.text.empty())
        return std::nullopt;
    return std::move(converted.text);
}

// The entity at `at` («&amp;», «&#1040;», «&#x410;») and its length, or nothing: a lone «&» stays.
std::optional<std::string> entityAt(std::string_view text, std::size_t at, std::size_t& length) {
    const std::size_t semicolon = text.find(';', at);
    if (semicolon == std::string_view::npos || semicolon - at > 10)
        return std::nullopt;
    const std::string_view name = text.substr(at + 1, semicolon - at - 1);
    length = semicolon - at + 1;
    static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    for (const auto& [entity, text_] : kNamed)
        if (name == entity)
            return std::string(text_);
    if (name.size() < 2 || name[0] != '#')
        return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty())
        return std::nullopt;
    unsigned long value = 0;
    for (const char c : digits) {
        const int digit = c >= '0' && c <= '9'                        ? c - '0'
                          : hex && lower(c) >= 'a' && lower(c) <= 'f' ? lower(c) - 'a' + 10
                                                                      : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    }
    return codePoint(value);
}

} // namespace

const char* logFormName(LogForm form) {
    return form == LogForm::Html ? "html" : "text";
}

std::optional<LogForm> logFormNamed(std::string_view name) {
    if (name == "html")
        return LogForm::Html;
    if (name == "text")
        return LogForm::Text;
    return std::nullopt;
}

LogForm detectLogForm(std::string_view start) {
    start = start.substr(0, 64 * 1024);
    for (std::size_t at = start.find('<'); at != std::string_view::npos; at = start.find('<', at + 1))
        for (const std::string_view tag : {"<html", "<pre", "<body", "<br", "<span", "<!doctype", "<font"})
            if (startsCaseless(start, at, tag))
                return LogForm::Html;
    return LogForm::Text;
}

std::optional<TextEncoding> encodingOfBom(std::string_view start) {
    if (start.starts_with(kUtf8Bom))
        return TextEncoding::Utf8;
    return std::nullopt;
}

TextEncoding detectLogEncoding(std::string_view start) {
    return encodingOfBom(start).value_or(detectEncoding(start));
}

void htmlLines(std::string_view line, std::vector<std::string>& out) {
    out.clear();
    std::string text;
    bool pending = false; // text since the last <br>
    bool tags = false;    // a line of tags alone shows no line
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '<' && i + 1 < line.size() && isTagStart(line[i + 1])) {
            const std::size_t close = line.find('>', i);
            if (close == std::string_view::npos) {
                text.append(line.substr(i));
                break;
            }
            if (startsCaseless(line, i, "<br") && (close == i + 3 || line[i + 3] == '/' || line[i + 3] == ' ')) {
                out.push_back(std::move(text));
                text.clear();
                pending = false;
            }
            tags = true;
            i = close + 1;
            continue;
        }
        std::size_t length = 0;
        if (c == '&') {
            if (std::optional<std::string> decoded = entityAt(line, i, length)) {
                text += *decoded;
                pending = true;
                i += length;
                continue;
            }
        }
        text += c;
        pending = pending || (c != ' ' && c != '\t' && c != '\r');
        ++i;
    }
    if (pending || (out.empty() && !tags))
        out.push_back(std::move(text));
}

} // namespace hoardex
