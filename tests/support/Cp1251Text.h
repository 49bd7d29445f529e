// Test text is written in UTF-8 and turned into the code page 1251 bytes the logic works on.
#pragma once

#include <string>
#include <string_view>

namespace testtext {

// ASCII, А..я, Ё and ё are all the tests use; anything else fails the test that asked.
std::string cp(std::string_view utf8);

// An object line of type ОРУЖИЕ, in code page 1251: «Объект 'NAME', Тип предмета: ОРУЖИЕ REST».
std::string weaponLine(const std::string& name, const std::string& rest);

} // namespace testtext
