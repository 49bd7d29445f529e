#include "support/LoadFile.h"

#include <string>

namespace testfiles {

hoardex::DatabaseLoader::ReadResult loadFile(hoardex::ObjectStore& store, const std::filesystem::path& file) {
    hoardex::DatabaseLoader loader;
    hoardex::DatabaseLoader::CompileError error;
    if (!loader.compile(error))
        return {false, 0, "the loader's patterns do not compile: " + error.text};
    std::string reason;
    if (!loader.open(file, reason))
        return {false, 0, reason};
    return loader.read(store);
}

} // namespace testfiles
