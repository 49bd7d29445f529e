// Whether the window can be shown at all, found out before Qt's platform plugin would abort the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An argument as a POSIX shell reads it back unchanged: as it is when it is plain, else in single quotes.
std::string shellQuoted(std::string_view argument);

// The message for a display that is missing or cannot be opened, naming the command to run the program under a
// virtual X server with the same arguments. Nothing when a display can be opened, or when the platform the
// environment asks for needs none. May choose Wayland for Qt where only that can be opened.
std::optional<std::string> displayMissingMessage(const std::vector<std::string>& arguments);
