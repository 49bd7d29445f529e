// One load of a database file into a store, as the window runs it: compile, open, read.
#pragma once

#include "db/DatabaseLoader.h"
#include "db/ObjectStore.h"

#include <filesystem>

namespace testfiles {

// A pattern that does not compile or a file that does not open is a failed load with its reason.
// `seams` and `work` go to the loader as they are.
hoardex::DatabaseLoader::ReadResult loadFile(hoardex::ObjectStore& store, const std::filesystem::path& file,
                                             const hoardex::DatabaseLoader::Seams& seams = {},
                                             const hoardex::WorkControl* work = nullptr);

} // namespace testfiles
