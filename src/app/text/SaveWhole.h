// A file written whole or not at all: the bytes go to a temporary file beside it, which replaces it once written.
#pragma once

#include <QString>
#include <string_view>

// False when `path` could not be written, and is as it was; then *error says why.
bool saveWhole(const QString& path, std::string_view bytes, QString* error);
