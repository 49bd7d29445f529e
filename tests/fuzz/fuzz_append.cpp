// The add command's path on arbitrary pasted text: fold it, append it to a loaded database through a file that
// may fail after some bytes of its write, at its sync or at its close, and load the file again. The file keeps
// every byte it had, each piece of the folded text between line feeds becomes one line after them, and every
// object line among the pieces is in the store. A failed write or sync leaves the file as it was; a failed close
// comes after the sync, so the text stays whole; either way the append says it failed. A link planted at the side
// file's name refuses the add, and nothing is written through it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/DatabaseLoader.h"
#include "db/ObjectAppender.h"
#include "db/ObjectStore.h"
#include "db/UnfinishedAdd.h"
#include "fuzz_oracle.h"
#include "support/FaultyFile.h"
#include "support/LoadFile.h"

using hoardex::DatabaseLoader;
using hoardex::ObjectStore;

namespace {

const fuzz::ScratchRemover g_scratch{fuzz::scratchFile("append")};

// "Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1" in code page 1251.
const std::string kSword = "\xCE\xE1\xFA\xE5\xEA\xF2 '\xEC\xE5\xF7', \xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: "
                           "\xCE\xD0\xD3\xC6\xC8\xC5 \xC2\xE5\xF1: 1";

// Eight objects named «a», «c», ... «o»: a paste of one or two new names merges them into many held ones.
std::string manyObjects() {
    std::string file;
    for (char name = 'a'; name < 'q'; name += 2) {
        std::string line = kSword;
        line.replace(line.find("\xEC\xE5\xF7"), 3, 1, name);
        file += line + "\n";
    }
    return file;
}

// Databases as they are met: empty, LF or CR LF line ends, a last line without its line end
// (once cut after the CR of a CR LF), and an old line for a name the paste may use again.
const std::string kFiles[] = {
    "",
    kSword + "\n",
    kSword + "\r\n",
    kSword,
    "L1\r\n" + kSword + "\r",
    "L1\nL2\r\n\r\n",
    kSword + "\n\n" + kSword,
    manyObjects(),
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
    enum Fault { None, Write, Sync, Close, Reserve, SideFile };
    const auto fault = static_cast<Fault>(in.ConsumeIntegralInRange(0, 5));
    const std::size_t failAfter = in.ConsumeIntegralInRange<std::size_t>(0, 300);
    const std::string before = pick < std::size(kFiles) ? kFiles[pick] : in.ConsumeRandomLengthString(256);
    const std::string pasted = in.ConsumeRemainingBytesAsString();

    fuzz::writeFile(g_scratch.path, before);
    ObjectStore store;
    const auto first = load(store);
    fuzz::Expected expected;
    expected.read(before);
    FUZZ_CHECK(first.count == expected.count, "first load counted %d, the file has %d", first.count, expected.count);
    fuzz::checkStore(store, expected);

    const std::string folded = hoardex::foldObjects(pasted);
    FUZZ_CHECK(folded == foldByHand(pasted), "'%s' folded as '%s'", fuzz::printable(pasted).c_str(),
               fuzz::printable(folded).c_str());

    // What the append must write: a line end for a last line without one, then the pieces, each ended in the
    // file's own style (that of its last line feed).
    const std::size_t lastLf = before.rfind('\n');
    const bool crlf = lastLf == std::string::npos ? hoardex::platformLineEnd() == hoardex::LineEnd::CrLf
                                                  : lastLf > 0 && before[lastLf - 1] == '\r';
    const std::string lineEnd = crlf ? "\r\n" : "\n";
    std::string added;
    if (!before.empty() && before.back() != '\n')
        added = crlf && before.back() == '\r' ? "\n" : lineEnd;
    const std::vector<std::string> pieces = split(folded, "\n");
    for (const std::string& piece : pieces)
        added += piece + lineEnd;

    hoardex::FaultyFile file;
    hoardex::FaultyFile side; // the add's side file, which lets a crash in mid-write be finished later
    if (fault == Write)
        file.writeLimit = failAfter;
    else if (fault == Sync)
        file.syncError = EIO;
    else if (fault == Close)
        file.closeError = EIO;
    else if (fault == Reserve)
        file.reserveError = ENOSPC;
    else if (fault == SideFile)
        side.writeLimit = failAfter;
    // Now and then a link stands at the side file's name, as someone sharing the folder could plant it: the add
    // is refused, and nothing is made or written where the link points.
    const bool planted = fault == None && failAfter % 7 == 3;
    const std::filesystem::path sideName = hoardex::unfinishedAddPath(g_scratch.path);
    const std::filesystem::path pointed = g_scratch.path.string() + ".pointed";
    std::error_code ec;
    if (planted)
        std::filesystem::create_symlink(pointed, sideName, ec);
    const bool fails =
        planted || fault == Sync || fault == Close || fault == Reserve || (fault == Write && failAfter < added.size());
    const hoardex::AppendResult appended = hoardex::appendObjects(g_scratch.path, folded, {&file, &side});
    const std::string after = fuzz::readFile(g_scratch.path);
    if (planted) {
        const bool wasLink = std::filesystem::is_symlink(sideName, ec);
        const bool madeThere = std::filesystem::exists(pointed, ec);
        std::filesystem::remove(sideName, ec);
        std::filesystem::remove(pointed, ec);
        FUZZ_CHECK(wasLink && !madeThere, "a link at the side file's name was followed (%s)", appended.reason.c_str());
        FUZZ_CHECK(!appended.ok && appended.reason.find("symbolic link") != std::string::npos,
                   "an add beside a planted link was not refused (%s)", appended.reason.c_str());
        FUZZ_CHECK(after == before, "an add refused for a link left '%s' where '%s' was",
                   fuzz::printable(after).c_str(), fuzz::printable(before).c_str());
        return 0;
    }
    FUZZ_CHECK(appended.ok == !fails, "append %s (%s) with fault %d after %zu of %zu bytes",
               appended.ok ? "worked" : "failed", appended.reason.c_str(), fault, failAfter, added.size());
    FUZZ_CHECK(!appended.busy && !appended.recovered.happened(), "an add of this process alone was busy or recovered");
    FUZZ_CHECK(!std::filesystem::exists(hoardex::unfinishedAddPath(g_scratch.path), ec),
               "a side file stays after an add that ended (%s)", appended.reason.c_str());
    if (fails && fault != Close) {
        FUZZ_CHECK(after == before, "a failed append (%s) left '%s' where '%s' was", appended.reason.c_str(),
                   fuzz::printable(after).c_str(), fuzz::printable(before).c_str());
        return 0;
    }
    FUZZ_CHECK(after == before + added, "'%s' appended as '%s' to '%s'", fuzz::printable(folded).c_str(),
               fuzz::printable(after.substr(std::min(before.size(), after.size()))).c_str(),
               fuzz::printable(before).c_str());

    // The reload: the store now holds the first line read for each name, over both loads.
    const auto reloaded = load(store);
    fuzz::Expected whole;
    whole.read(after);
    FUZZ_CHECK(reloaded.count == whole.count, "reload counted %d, the file has %d object lines", reloaded.count,
               whole.count);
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
