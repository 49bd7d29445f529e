// PCRE's character tables for code page 1251: the C locale's for ASCII, and the Russian letters.
#pragma once

namespace hoardex {

// The tables to give pcre_compile for a pattern that must know the letters of code page 1251:
// their case pairs (Ё/ё among them) for PCRE_CASELESS, and their place in \w, \b, [[:alpha:]],
// [[:upper:]], [[:lower:]] and the like. Bytes 0-127 are as pcre_maketables() makes them in the
// C locale. Made once, and kept for the life of the process, since a compiled pattern points to them.
const unsigned char* cp1251Tables();

} // namespace hoardex
