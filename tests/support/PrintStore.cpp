/*
 * Prints the store's two views one after the other, by type and as a full list, so an object found
 * in one but not in the other shows up in the text.
 */
#include "support/PrintStore.h"

#include "db/ObjectStore.h"

#include <cstdio>

namespace testtext {

namespace {

// Cuts the raw bytes before decoding, while a letter is still one byte, so no UTF-8 pair is split.
// A line of 121 bytes loses the 61 in its middle.
std::string shown(std::string_view line) {
    if (line.size() <= 120)
        return readable(line);
    return readable(line.substr(0, 40)) + "...[" + std::to_string(line.size()) + " bytes]..." +
           readable(line.substr(line.size() - 20));
}

} // namespace

std::string readable(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        // Plain char may be signed, and the comparisons with 0x80 and above would then fail.
        const auto c = static_cast<unsigned char>(ch);
        unsigned u = c;
        if (c == 0xA8)
            u = 0x401;
        else if (c == 0xB8)
            u = 0x451;
        else if (c >= 0xC0)
            u = c - 0xC0 + 0x410;
        else if (c >= 0x80 || c == '\r' || c == 0) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += c == '\r' ? "\\r" : c == 0 ? "\\0" : escaped;
            continue;
        }
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            // The codes that get here end at 0x451, so two bytes are enough: 0x416 gives D0 96.
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string printStore(const hoardex::ObjectStore& store) {
    std::string out;
    for (const auto& [type, objects] : store.byType()) {
        out.append("[").append(readable(type)).append("]\n");
        for (const auto& e : objects)
            out.append("  ").append(readable(e.name)).append(" = ").append(shown(e.line)).append("\n");
    }
    out += "all:\n";
    for (const auto& e : store.allObjects())
        out.append("  ").append(readable(e.name)).append(" = ").append(shown(e.line)).append("\n");
    return out;
}

} // namespace testtext
