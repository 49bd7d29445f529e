/*
 * Takes a fresh loader through compile, open and read in that order, and turns a failure of the
 * first two into the same result type that read returns.
 */
#include "support/LoadFile.h"

#include <string>

namespace testfiles {

hoardex::DatabaseLoader::ReadResult loadFile(hoardex::ObjectStore& store, const std::filesystem::path& file,
                                             const hoardex::DatabaseLoader::Seams& seams,
                                             const hoardex::WorkControl* work) {
    hoardex::DatabaseLoader loader;
    // Set before the first step, so the seams are in place for compile and open too.
    loader.setSeams(seams);
    hoardex::DatabaseLoader::ReadResult failed;
    const hoardex::DatabaseLoader::CompileResult compiled = loader.compile();
    if (!compiled.ok) {
        failed.reason = "the loader's patterns do not compile: " + compiled.text;
        return failed;
    }
    const hoardex::DatabaseLoader::OpenResult opened = loader.open(file);
    if (!opened.ok) {
        failed.reason = opened.reason;
        return failed;
    }
    // The store is handed over only here, so an early return leaves it as it was.
    return loader.read(store, work);
}

} // namespace testfiles
