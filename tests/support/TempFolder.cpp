/*
 * Ties a folder under the system's temporary directory to an object's lifetime, emptying it at the
 * start and deleting it at the end.
 */
#include "support/TempFolder.h"

#include "support/FileBytes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <system_error>

TempFolder::TempFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("hoardex-") + (test ? test->test_suite_name() : "static") + "-" +
                       (test ? test->name() : "none") + "-" + std::to_string(::getpid());
    // Names of parameterized tests contain slashes, as in Suite/Case/0, which would otherwise
    // become nested folders.
    for (char& c : name)
        if (c == '/')
            c = '-';
    path = std::filesystem::temp_directory_path() / name;
    // An earlier process with the same id may have left files here.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

TempFolder::~TempFolder() {
    // With an error code, a failed removal does not throw out of the destructor, which would end
    // the process.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::filesystem::path TempFolder::write(const std::string& name, const std::string& bytes) const {
    testfiles::writeAll(path / name, bytes);
    return path / name;
}
