// What the value conditions and the table's labels say when they are not understood, in the window and on the
// command line alike.
#pragma once

#include <QString>
#include <string_view>

// "Не понимаю условие «…»." (or that none was given, when `badCondition` is empty) and what is expected.
QString conditionsNotUnderstood(std::string_view badCondition);
// That `badLabel` is no label, and how labels are written.
QString notALabel(std::string_view badLabel);
// That the labels hold `firstBad`, a character code page 1251 lacks.
QString labelsNotInCodePage(const QString& firstBad);
