// The loader on arbitrary file bytes: the store it fills must be the one the rules give.
//
// Input: a block-size byte (whose bit 6 has the first load read into one slab), a byte for the number of loads and
// where a read fails, two bytes that cut the rest into up to three files, then the files' bytes. Each file is loaded in
// turn into one store, with read blocks of 1 to 64 bytes (or the loader's own), so that small files cross block edges
// and make the line buffer grow. One load may have its read fail part-way: the object lines that ended before the
// failure stay, the line cut by it does not. After every load the store's key order is read and checked.
// Each line's name and type, matched without PCRE, must also be group 1 of PCRE's first match of the two patterns;
// and the second game shape's view of a line is the line with some of its spaces made line breaks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <pcre.h>

#include "db/DatabaseLoader.h"
#include "db/GameShape.h"
#include "db/LoreFormatter.h"
#include "db/ObjectNaming.h"
#include "db/ObjectStore.h"
#include "fuzz_oracle.h"

using hoardex::DatabaseLoader;
using hoardex::ObjectStore;

namespace {

const fuzz::ScratchRemover g_scratch{fuzz::scratchFile("loader")};

DatabaseLoader::ReadResult load(ObjectStore& store, const DatabaseLoader::Seams& seams) {
    DatabaseLoader loader;
    loader.setSeams(seams);
    const DatabaseLoader::CompileResult compiled = loader.compile();
    FUZZ_CHECK(compiled.ok, "patterns do not compile: %d %s", compiled.offset, compiled.text.c_str());
    const DatabaseLoader::OpenResult opened = loader.open(g_scratch.path);
    FUZZ_CHECK(opened.ok, "cannot open the file: %s", opened.reason.c_str());
    return loader.read(store);
}

// Group 1 of the pattern's first match by PCRE's interpreter, at its place in the line; empty when none.
std::string_view pcreGroup(const pcre* code, std::string_view line) {
    int ovector[30] = {};
    const int rc = pcre_exec(code, nullptr, line.data(), static_cast<int>(line.size()), 0, 0, ovector, 30);
    if (rc < 2 || ovector[2] < 0)
        return line.substr(0, 0);
    return line.substr(static_cast<std::size_t>(ovector[2]), static_cast<std::size_t>(ovector[3] - ovector[2]));
}

const pcre* compiled(const char* pattern) {
    const char* error = nullptr;
    int offset = 0;
    return pcre_compile(pattern, 0, &error, &offset, nullptr);
}

// A line holds no line feed, so every "\r\n" of its view is a break that stands in place of a space.
void checkSecondShape(std::string_view line) {
    const hoardex::GameShape& second = hoardex::gameShape(hoardex::GameShapeId::Second);
    if (const auto object = second.objectOf(line)) {
        FUZZ_CHECK(!object->name.empty() && !object->type.empty() && object->name.data() >= line.data() &&
                       object->type.data() + object->type.size() <= line.data() + line.size(),
                   "second shape: name '%s', type '%s' of '%s'", fuzz::printable(object->name).c_str(),
                   fuzz::printable(object->type).c_str(), fuzz::printable(line).c_str());
    }
    const std::string view = hoardex::formatLore(std::string(line), second);
    if (view == hoardex::kNotLoreNotice)
        return;
    std::string back;
    for (std::size_t i = 0; i < view.size(); ++i) {
        const bool lineBreak = view[i] == '\r' && i + 1 < view.size() && view[i + 1] == '\n';
        back += lineBreak ? ' ' : view[i];
        i += lineBreak ? 1 : 0;
    }
    FUZZ_CHECK(back == line, "second shape's view '%s' of '%s'", fuzz::printable(view).c_str(),
               fuzz::printable(line).c_str());
}

void checkAgainstPcre(std::string_view content) {
    static const pcre* const name = compiled(hoardex::kFirstShapeNamePattern);
    static const pcre* const type = compiled(hoardex::kFirstShapeTypePattern);
    for (const std::string_view line : fuzz::linesOf(content)) {
        const std::string_view wantName = pcreGroup(name, line);
        const std::string_view gotName = hoardex::firstShapeName(line);
        FUZZ_CHECK(gotName == wantName && (gotName.empty() || gotName.data() == wantName.data()),
                   "name '%s' of '%s', PCRE says '%s'", fuzz::printable(gotName).c_str(), fuzz::printable(line).c_str(),
                   fuzz::printable(wantName).c_str());
        const std::string_view wantType = pcreGroup(type, line);
        const std::string_view gotType = hoardex::firstShapeType(line);
        FUZZ_CHECK(gotType == wantType && (gotType.empty() || gotType.data() == wantType.data()),
                   "type '%s' of '%s', PCRE says '%s'", fuzz::printable(gotType).c_str(), fuzz::printable(line).c_str(),
                   fuzz::printable(wantType).c_str());
        checkSecondShape(line);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    DatabaseLoader::Seams seams;
    seams.blockSize = data[0] < 192 ? data[0] % 64 + 1 : DatabaseLoader::kBlockSize;
    seams.slabFrom = data[0] & 0x40 ? 0 : DatabaseLoader::kSlabFrom; // the first load reads into one slab
    // Half the inputs look a line of 48 bytes on through to its end before holding more, and read it again.
    seams.probeFrom = data[2] & 1 ? 48 : DatabaseLoader::kProbeFrom;
    const int loads = data[1] % 3 + 1;
    const int failing = (data[1] >> 2) % 4; // the load whose read fails, if it is one of them
    const std::size_t failAt = data[1] >> 4;
    std::string_view content(reinterpret_cast<const char*>(data) + 4, size - 4);
    const std::size_t cut1 = content.size() * data[2] / 255;
    const std::size_t cut2 = cut1 + (content.size() - cut1) * data[3] / 255;
    const std::string_view files[] = {content.substr(0, cut1), content.substr(cut1, cut2 - cut1), content.substr(cut2)};

    checkAgainstPcre(content);

    ObjectStore store;
    fuzz::Expected expected;
    for (int i = 0; i < loads; ++i) {
        const std::string_view file = loads == 1 ? content : files[i];
        fuzz::writeFile(g_scratch.path, file);
        DatabaseLoader::Seams these = seams;
        // A read at or past this offset fails; it falls within the file's last sixteen bytes or at its end.
        const bool fails = i == failing && failAt <= file.size();
        if (fails)
            these.failReadAt = file.size() - failAt;
        const auto result = load(store, these);
        if (fails) {
            FUZZ_CHECK(result.status == DatabaseLoader::ReadResult::Status::Failed && !result.reason.empty(),
                       "a read failing at %llu of %zu bytes gave status %d", (unsigned long long)these.failReadAt,
                       file.size(), static_cast<int>(result.status));
            const std::size_t lastLf = file.substr(0, these.failReadAt).rfind('\n');
            expected.read(lastLf == std::string_view::npos ? std::string_view() : file.substr(0, lastLf + 1));
        } else {
            FUZZ_CHECK(result.ok(), "load %d failed: %s", i, result.reason.c_str());
            fuzz::Expected alone;
            alone.read(file);
            FUZZ_CHECK(result.count == alone.count, "load %d counted %d object lines, the file has %d", i, result.count,
                       alone.count);
            expected.read(file);
        }
        fuzz::checkStore(store, expected);
    }
    return 0;
}
