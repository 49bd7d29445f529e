/*
 * Moves whole files through binary streams, so line ends are not translated.
 */
#include "support/FileBytes.h"

#include <fstream>
#include <sstream>

namespace testfiles {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const std::filesystem::path& file, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, before the caller goes on.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace testfiles
