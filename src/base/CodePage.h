// Code page 1251, the database's text: each byte's character, its case and whether it is a letter. The search's
// caseless comparison, PCRE's tables, the value filter's labels and the import's conversion all read these.
#pragma once

namespace hoardex {

// The character a byte stands for. Byte 0x98, unused in the code page, stands for U+0098, so that every byte
// comes back as it was.
char16_t cp1251ToUnicode(unsigned char byte);

// Each byte's small letter, itself when it is no capital: what a caseless comparison compares (256 bytes).
const unsigned char* cp1251LowerCase();
// Each letter's other case (Ё/ё among them), every other byte itself (256 bytes).
const unsigned char* cp1251OtherCase();

bool cp1251IsUpper(unsigned char byte);
bool cp1251IsLower(unsigned char byte);
// A letter of either case: the Latin and Cyrillic ones, and µ, which has no capital here.
bool cp1251IsLetter(unsigned char byte);
// Whether a word holds the byte: a letter, a digit or '_' (what \w takes).
bool cp1251IsWordByte(unsigned char byte);

} // namespace hoardex
