#include "db/ObjectAppender.h"

#include <array>
#include <cstdint>
#include <optional>
#include <system_error>

#include "regex/pRegex.h"

namespace hoardex {

namespace {

std::string failure(const char* step, int error) {
    if (error == kNotARegularFile)
        return std::string(step) + ": not a regular file (a device or a pipe), it would keep nothing";
    return std::string(step) + ": " + std::system_category().message(error);
}

struct Tail {
    bool endsWithLf = false;
    bool endsWithCr = false;
    std::optional<LineEnd> style; // from the file's last line feed; none when it has no line feed
};

// Looks at the end of the file for the line end it uses. When the last byte is not a line
// feed, the last line feed before it tells, however far back it is.
int readTail(DatabaseFile& writer, std::uint64_t size, Tail& tail) {
    if (size == 0)
        return 0;
    std::array<char, 64 * 1024> block;
    std::uint64_t end = size;
    bool last = true;
    while (end > 0) {
        const std::uint64_t start = end > block.size() ? end - block.size() : 0;
        const auto count = static_cast<std::size_t>(end - start);
        std::size_t got = 0;
        if (const int error = writer.readAt(start, block.data(), count, got))
            return error;
        if (got != count)
            return 0; // cut shorter meanwhile: nothing more to learn from it
        if (last) {
            tail.endsWithLf = block[count - 1] == '\n';
            tail.endsWithCr = block[count - 1] == '\r';
            last = false;
        }
        for (std::size_t i = count; i-- > 0;) {
            if (block[i] != '\n')
                continue;
            char before = 0;
            if (i > 0) {
                before = block[i - 1];
            } else if (start > 0) {
                std::size_t one = 0;
                if (const int error = writer.readAt(start - 1, &before, 1, one))
                    return error;
            }
            tail.style = before == '\r' ? LineEnd::CrLf : LineEnd::Lf;
            return 0;
        }
        end = start;
    }
    return 0;
}

std::string withLineEnds(std::string_view folded, LineEnd style, bool breakFirst, bool completeCr) {
    std::string out;
    out.reserve(folded.size() + folded.size() / 8 + 4);
    const auto lineEnd = [&] {
        if (style == LineEnd::CrLf)
            out += '\r';
        out += '\n';
    };
    if (breakFirst) {
        // A CR LF cut after its CR is completed rather than doubled.
        if (completeCr)
            out += '\n';
        else
            lineEnd();
    }
    for (const char c : folded) {
        if (c == '\n')
            lineEnd();
        else
            out += c;
    }
    lineEnd();
    return out;
}

} // namespace

std::string foldObjects(std::string text) {
    {
        pRegex breaks("\r\n|\n\r|\n");
        breaks.substitute(text, " ", "g");
    }
    {
        pRegex separators("---");
        separators.substitute(text, "\n", "g");
    }
    return text;
}

LineEnd platformLineEnd() {
#ifdef _WIN32
    return LineEnd::CrLf;
#else
    return LineEnd::Lf;
#endif
}

AppendResult appendObjects(const std::filesystem::path& file, std::string_view folded, DatabaseFile* writer) {
    SystemFile system;
    DatabaseFile& out = writer ? *writer : system;
    AppendResult result;

    if (const int error = out.open(file)) {
        result.reason = failure("open", error);
        return result;
    }
    const auto giveUp = [&](std::string reason) {
        out.close();
        result.reason = std::move(reason);
        return result;
    };

    std::uint64_t before = 0;
    if (const int error = out.size(before))
        return giveUp(failure("size", error));
    Tail tail;
    if (const int error = readTail(out, before, tail))
        return giveUp(failure("read", error));

    const LineEnd style = tail.style.value_or(platformLineEnd());
    const bool breakFirst = before > 0 && !tail.endsWithLf;
    const std::string bytes = withLineEnds(folded, style, breakFirst, tail.endsWithCr && style == LineEnd::CrLf);

    // Whatever went out of a failed append is taken back, so that no half line stays and a
    // second try does not add the text twice.
    const auto undo = [&](std::string reason) {
        if (const int error = out.truncate(before))
            reason += "; " + failure("undo", error);
        return giveUp(std::move(reason));
    };

    std::size_t written = 0;
    if (const int error = out.write(bytes.data(), bytes.size(), written))
        return written > 0 ? undo(failure("write", error)) : giveUp(failure("write", error));
    if (const int error = out.sync())
        return undo(failure("sync", error));
    // After a close the file can no longer be taken back: the text was written and synchronised.
    if (const int error = out.close()) {
        result.reason = failure("close", error);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace hoardex
