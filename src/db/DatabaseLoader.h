// Reads a database file into the object store, in the steps the window reports one by one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "db/ObjectStore.h"

namespace hoardex {

class DatabaseLoader {
public:
    DatabaseLoader();
    ~DatabaseLoader();
    DatabaseLoader(const DatabaseLoader&) = delete;
    DatabaseLoader& operator=(const DatabaseLoader&) = delete;

    struct CompileError {
        int offset = 0;
        std::string text;
    };
    // Compiles the name pattern, then the type pattern; stops at the first that fails.
    bool compile(CompileError& error);

    // Opens a regular file for reading; a folder, device or FIFO is refused without blocking.
    bool open(const std::filesystem::path& path, std::string& reason);

    struct ReadResult {
        bool ok = false;    // read to its end
        int count = 0;      // object lines met, kept or not
        std::string reason; // why the read stopped, when it did
    };
    // Reads the opened file to its end into the store; closes it. Object lines read before a
    // failure stay in the store, since loading only adds.
    ReadResult read(ObjectStore& store);

    // Bytes read per call to the system; a line longer than this is still taken whole.
    static constexpr std::size_t kBlockSize = 1u << 20;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace hoardex
