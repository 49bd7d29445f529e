// The loader on arbitrary file bytes: the store it fills must be the one the rules give.
//
// The first byte of an input picks a layout: when it is 1 modulo 8, a filler line goes in front
// so that the loader's first read block ends inside the input, at an offset taken from the next
// two bytes (a megabyte per input is slow, so only some inputs pay for it); the rest of the input
// is the file's content.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/DatabaseLoader.h"
#include "db/ObjectStore.h"
#include "fuzz_oracle.h"
#include "support/LoadFile.h"

using hoardex::DatabaseLoader;
using hoardex::ObjectStore;

namespace {

const fuzz::ScratchRemover g_scratch{fuzz::scratchFile("loader")};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto* bytes = reinterpret_cast<const char*>(data);
    std::string file;
    std::string_view content(bytes + 1, size - 1);
    if (data[0] % 8 == 1 && content.size() >= 2) {
        const std::size_t at = static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8;
        content.remove_prefix(2);
        const std::size_t split = at % (content.size() + 1);
        file.assign(DatabaseLoader::kBlockSize - split - 1, 'x');
        file += '\n';
    }
    file.append(content);
    fuzz::writeFile(g_scratch.path, file);

    fuzz::Expected expected;
    expected.read(file);

    ObjectStore store;
    const auto first = testfiles::loadFile(store, g_scratch.path);
    FUZZ_CHECK(first.ok(), "load failed: %s", first.reason.c_str());
    FUZZ_CHECK(first.count == expected.count, "counted %d object lines, the file has %d", first.count, expected.count);
    fuzz::checkStore(store, expected);

    // Loading the same file again meets only names held already: same count, nothing new.
    const auto again = testfiles::loadFile(store, g_scratch.path);
    FUZZ_CHECK(again.ok() && again.count == expected.count, "reload counted %d, expected %d", again.count,
               expected.count);
    fuzz::checkStore(store, expected);
    return 0;
}
