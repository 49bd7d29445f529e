// The add command's path on arbitrary pasted text: fold it, append it to a loaded database and
// load the file again. The file keeps every byte it had, each piece of the folded text between
// line feeds becomes one line after them, and every object line among the pieces is in the store.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/DatabaseLoader.h"
#include "db/ObjectAppender.h"
#include "db/ObjectStore.h"
#include "fuzz_oracle.h"
#include "support/LoadFile.h"

using hoardex::DatabaseLoader;
using hoardex::ObjectStore;

namespace {

const fuzz::ScratchRemover g_scratch{fuzz::scratchFile("append")};

// "Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1" in code page 1251.
const std::string kSword = "\xCE\xE1\xFA\xE5\xEA\xF2 '\xEC\xE5\xF7', \xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: "
                           "\xCE\xD0\xD3\xC6\xC8\xC5 \xC2\xE5\xF1: 1";

// Databases as they are met: empty, LF or CR LF line ends, a last line without its line end
// (once cut after the CR of a CR LF), and an old line for a name the paste may use again.
const std::string kFiles[] = {
    "", kSword + "\n", kSword + "\r\n", kSword, "L1\r\n" + kSword + "\r", "L1\nL2\r\n\r\n", kSword + "\n\n" + kSword,
};

// Line breaks become spaces ("\r\n", "\n\r" or a lone "\n", taken left to right), then every
// "---" becomes a line feed.
std::string foldByHand(const std::string& text) {
    std::string spaced;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            spaced += ' ';
            ++i;
        } else if (text[i] == '\n') {
            spaced += ' ';
            if (i + 1 < text.size() && text[i + 1] == '\r')
                ++i;
        } else {
            spaced += text[i];
        }
    }
    std::string folded;
    for (std::size_t i = 0; i < spaced.size(); ++i) {
        if (spaced.compare(i, 3, "---") == 0) {
            folded += '\n';
            i += 2;
        } else {
            folded += spaced[i];
        }
    }
    return folded;
}

std::vector<std::string> split(const std::string& text, const std::string& by) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(by, start);
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return pieces;
        start = at + by.size();
    }
}

// Loads the scratch file; a failed load is a finding.
hoardex::DatabaseLoader::ReadResult load(ObjectStore& store) {
    const auto result = testfiles::loadFile(store, g_scratch.path);
    FUZZ_CHECK(result.ok(), "load failed: %s", result.reason.c_str());
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::size_t pick = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kFiles));
    const std::string before = pick < std::size(kFiles) ? kFiles[pick] : in.ConsumeRandomLengthString(256);
    const std::string pasted = in.ConsumeRemainingBytesAsString();

    fuzz::writeFile(g_scratch.path, before);
    ObjectStore store;
    load(store);

    const std::string folded = hoardex::foldObjects(pasted);
    FUZZ_CHECK(folded == foldByHand(pasted), "'%s' folded as '%s'", fuzz::printable(pasted).c_str(),
               fuzz::printable(folded).c_str());

    const hoardex::AppendResult appended = hoardex::appendObjects(g_scratch.path, folded);
    FUZZ_CHECK(appended.ok, "append failed: %s", appended.reason.c_str());
    const std::string after = fuzz::readFile(g_scratch.path);

    // Every byte that was there stays; then a line end for a last line without one; then the
    // pieces, each ended in the file's own style (that of its last line feed).
    FUZZ_CHECK(after.compare(0, before.size(), before) == 0, "the file's old content changed");
    const std::size_t lastLf = before.rfind('\n');
    const bool crlf = lastLf == std::string::npos ? hoardex::platformLineEnd() == hoardex::LineEnd::CrLf
                                                  : lastLf > 0 && before[lastLf - 1] == '\r';
    const std::string lineEnd = crlf ? "\r\n" : "\n";
    std::string added = after.substr(before.size());
    if (!before.empty() && before.back() != '\n') {
        const std::string completion = crlf && before.back() == '\r' ? "\n" : lineEnd;
        FUZZ_CHECK(added.compare(0, completion.size(), completion) == 0, "the unended last line was not ended");
        added.erase(0, completion.size());
    }
    FUZZ_CHECK(added.size() >= lineEnd.size() &&
                   added.compare(added.size() - lineEnd.size(), lineEnd.size(), lineEnd) == 0,
               "the added text does not end with a line end");
    added.erase(added.size() - lineEnd.size());
    const std::vector<std::string> pieces = split(folded, "\n");
    const std::vector<std::string> lines = split(added, lineEnd);
    FUZZ_CHECK(lines == pieces, "%zu pieces folded, %zu lines added: '%s' for '%s'", pieces.size(), lines.size(),
               fuzz::printable(added).c_str(), fuzz::printable(folded).c_str());

    // The reload: the store now holds the first line read for each name, over both loads.
    const auto reloaded = load(store);
    fuzz::Expected whole;
    whole.read(after);
    FUZZ_CHECK(reloaded.count == whole.count, "reload counted %d, the file has %d object lines", reloaded.count,
               whole.count);
    fuzz::Expected expected;
    expected.read(before);
    expected.read(after);
    fuzz::checkStore(store, expected);
    for (const std::string& piece : pieces) {
        const auto parsed = fuzz::parseObject(piece);
        if (parsed)
            FUZZ_CHECK(store.allObjects().contains(parsed->name), "added object '%s' is not in the store",
                       fuzz::printable(parsed->name).c_str());
    }
    return 0;
}
