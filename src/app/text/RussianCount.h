// A count with its Russian noun in the form the number asks for: «1 объект», «2 объекта», «5 объектов».
#pragma once

#include <QString>

struct RussianNoun {
    const char* one;  // 1, 21, 101: «объект»
    const char* few;  // 2-4, 22-24: «объекта»
    const char* many; // 0, 5-20, 11-14, 25: «объектов»
};

// The form of the noun after n (UTF-8 forms).
QString nounFor(long long n, const RussianNoun& noun);
// "N noun".
QString countOf(long long n, const RussianNoun& noun);

namespace nouns {
inline constexpr RussianNoun kObject{"объект", "объекта", "объектов"};
inline constexpr RussianNoun kItem{"предмет", "предмета", "предметов"};
inline constexpr RussianNoun kLine{"строка", "строки", "строк"};
inline constexpr RussianNoun kCharacter{"знак", "знака", "знаков"};
} // namespace nouns
