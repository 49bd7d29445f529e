// A scratch folder of the running test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

class TempFolder {
public:
    // Named after the running GoogleTest case and the process, so parallel tests never share one.
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes the bytes to a file of that name in the folder; returns its path.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;

    std::filesystem::path path;
};
