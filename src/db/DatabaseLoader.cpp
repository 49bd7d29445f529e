// Placeholder: replaced by the real loader.
#include "DatabaseLoader.h"

namespace hoardex {
struct DatabaseLoader::Impl {};
DatabaseLoader::DatabaseLoader() : m_impl(std::make_unique<Impl>()) {}
DatabaseLoader::~DatabaseLoader() = default;
bool DatabaseLoader::compile(CompileError&) { return true; }
bool DatabaseLoader::open(const std::filesystem::path&, std::string& reason) {
    reason = "not built yet";
    return false;
}
DatabaseLoader::ReadResult DatabaseLoader::read(ObjectStore&) { return {}; }
} // namespace hoardex
