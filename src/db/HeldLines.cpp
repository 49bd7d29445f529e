#include "db/HeldLines.h"

#include <string>

#include "db/DatabaseLoader.h"

namespace hoardex {

namespace {

constexpr std::size_t kChunkBytes = 4u << 20;

} // namespace

int heldInFile(DatabaseFile& locked, std::uint64_t size, const std::vector<PastedLine>& lines, std::vector<bool>& held,
               const GameShape& shape) {
    const std::string_view objectStart = shape.objectStart;
    held.assign(lines.size(), false);
    // What each line is looked for by: its object start and name, as a line of the file holds them.
    std::vector<std::string> needles;
    bool any = false;
    for (const PastedLine& line : lines) {
        needles.push_back(line.name.empty() ? std::string() : std::string(objectStart) + line.name);
        any = any || !line.name.empty();
    }
    if (!any || size == 0)
        return 0;
    DatabaseLoader loader(shape);
    const bool compiled = loader.compile().ok;
    std::string buffer;
    std::uint64_t offset = 0;
    while (offset < size) {
        const std::size_t kept = buffer.size();
        buffer.resize(kept + static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, size - offset)));
        std::size_t got = 0;
        if (const int error = locked.readAt(offset, buffer.data() + kept, buffer.size() - kept, got))
            return error;
        buffer.resize(kept + got);
        offset += got;
        const bool last = got == 0 || offset >= size;
        // Whole lines only; the rest waits for the next chunk, unless this is the end.
        const std::size_t lastLf = buffer.rfind('\n');
        const std::size_t whole = last ? buffer.size() : (lastLf == std::string::npos ? 0 : lastLf + 1);
        const std::string_view text(buffer.data(), whole);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (held[i] || needles[i].empty())
                continue;
            for (std::size_t at = text.find(needles[i]); at != std::string_view::npos && !held[i];
                 at = text.find(needles[i], at + 1)) {
                const std::size_t lineStart = text.rfind('\n', at);
                const std::size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
                const std::size_t lineEnd = text.find('\n', at);
                std::string_view candidate =
                    text.substr(from, lineEnd == std::string_view::npos ? lineEnd : lineEnd - from);
                if (candidate.ends_with('\r'))
                    candidate.remove_suffix(1);
                const auto object = compiled ? loader.objectOf(candidate) : std::nullopt;
                held[i] =
                    object && object->name == lines[i].name && sameObjectText(candidate, lines[i].line, objectStart);
            }
        }
        buffer.erase(0, whole);
        if (got == 0)
            break;
    }
    return 0;
}

} // namespace hoardex
