#include "app/text/ValueMessages.h"

#include "app/text/Cp1251.h"

QString conditionsNotUnderstood(std::string_view badCondition) {
    const QString what = badCondition.empty()
                             ? QStringLiteral("Не задано ни одного условия.")
                             : QStringLiteral("Не понимаю условие «%1».").arg(cp1251::decode(badCondition));
    return what + QStringLiteral("\nОжидается: МЕТКА ЗНАК ЧИСЛО через запятую, где ЗНАК — = != < <= > >=, или "
                                 "«тип = ТИП», «тип != ТИП».");
}

QString notALabel(std::string_view badLabel) {
    return QStringLiteral("«%1» — не метка: метки пишутся через запятую, без знаков сравнения, и «тип» уже есть в "
                          "таблице.")
        .arg(cp1251::decode(badLabel));
}

QString labelsNotInCodePage(const QString& firstBad) {
    return QStringLiteral("В метках есть знак %1, которого нет в кодировке 1251.").arg(firstBad);
}
