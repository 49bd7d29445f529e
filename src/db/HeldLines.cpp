#include "db/HeldLines.h"

#include <cerrno>
#include <string>
#include <unordered_map>

#include "db/DatabaseLoader.h"
#include "db/PlatformFile.h"

namespace hoardex {

namespace {

constexpr std::size_t kChunkBytes = 4u << 20;
// Up to this many names each is looked for on its own, at the speed of a byte search; more are looked up line by
// line, which reads the name of every object line once.
constexpr std::size_t kSearchedNames = 16;

// Reads a file without taking its lock; nothing else of a database file is asked of it.
class ReadOnlyFile : public DatabaseFile {
public:
    ~ReadOnlyFile() override { closeFd(); }
    int open(const std::filesystem::path& file) override { return platform::openForRead(file, m_fd); }
    int size(std::uint64_t& bytes) override { return platform::sizeOf(m_fd, bytes); }
    int readAt(std::uint64_t offset, char* to, std::size_t count, std::size_t& got) override {
        return platform::readAt(m_fd, offset, to, count, got);
    }
    int reserve(std::uint64_t, std::uint64_t) override { return EBADF; }
    int write(const char*, std::size_t, std::size_t& written) override {
        written = 0;
        return EBADF;
    }
    int sync() override { return EBADF; }
    int truncate(std::uint64_t) override { return EBADF; }
    int close() override { return closeFd(); }

private:
    int closeFd() {
        const int error = m_fd >= 0 ? platform::closeFile(m_fd) : 0;
        m_fd = -1;
        return error;
    }

    int m_fd = -1;
};

} // namespace

int heldInFile(const std::filesystem::path& file, const std::vector<PastedLine>& lines, std::vector<bool>& held,
               const GameShape& shape) {
    held.assign(lines.size(), false);
    ReadOnlyFile read;
    if (const int error = read.open(file))
        return error;
    std::uint64_t size = 0;
    if (const int error = read.size(size))
        return error;
    return heldInFile(read, size, lines, held, shape);
}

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
    std::unordered_map<std::string, std::vector<std::size_t>> byName;
    if (lines.size() > kSearchedNames)
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!lines[i].name.empty())
                byName[lines[i].name].push_back(i);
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
        const auto holds = [&](std::string_view candidate, std::size_t i) {
            if (candidate.ends_with('\r'))
                candidate.remove_suffix(1);
            const auto object = compiled ? loader.objectOf(candidate) : std::nullopt;
            return object && object->name == lines[i].name && sameObjectText(candidate, lines[i].line, objectStart);
        };
        if (byName.empty()) {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (held[i] || needles[i].empty())
                    continue;
                for (std::size_t at = text.find(needles[i]); at != std::string_view::npos && !held[i];
                     at = text.find(needles[i], at + 1)) {
                    const std::size_t lineStart = text.rfind('\n', at);
                    const std::size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
                    const std::size_t lineEnd = text.find('\n', at);
                    held[i] = holds(text.substr(from, lineEnd == std::string_view::npos ? lineEnd : lineEnd - from), i);
                }
            }
        } else {
            for (std::size_t from = 0; from < text.size();) {
                const std::size_t lf = text.find('\n', from);
                const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
                const std::string_view candidate = text.substr(from, end - from);
                from = end + 1;
                const auto object = compiled && candidate.find(objectStart) != std::string_view::npos
                                        ? loader.objectOf(candidate)
                                        : std::nullopt;
                if (!object)
                    continue;
                const auto named = byName.find(std::string(object->name));
                if (named == byName.end())
                    continue;
                for (const std::size_t i : named->second)
                    held[i] = held[i] || holds(candidate, i);
            }
        }
        buffer.erase(0, whole);
        if (got == 0)
            break;
    }
    return 0;
}

} // namespace hoardex
