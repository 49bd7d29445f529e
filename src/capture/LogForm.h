// The three forms a client writes its log in: plain text, text with ANSI colour codes (read alike), and
// HTML; and what the first bytes of a log say of its form and encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/TextEncoding.h"

namespace hoardex {

enum class LogForm { Text, Html };

const char* logFormName(LogForm form); // "text", "html"
std::optional<LogForm> logFormNamed(std::string_view name);

// «<html», «<pre», «<body», «<br» or «<span» near the start make a log HTML.
LogForm detectLogForm(std::string_view start);
// A byte order mark: UTF-8's sets the encoding, whatever the bytes after it look like.
std::optional<TextEncoding> encodingOfBom(std::string_view start);
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// The byte order mark's encoding, else what the bytes read as (detectEncoding).
TextEncoding detectLogEncoding(std::string_view start);

// One line of an HTML log (code page 1251) as the lines of text it shows: tags dropped (a line of tags alone
// shows none), «<br>» ending a line (one at the
// end ends nothing more), and entities decoded only where they stand, since some clients escape
// nothing. Appends to `out`, which it clears first.
void htmlLines(std::string_view line, std::vector<std::string>& out);

} // namespace hoardex
