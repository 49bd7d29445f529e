// «Отбор по значениям...»: the objects whose lore numbers meet the user's conditions, ranked by the first one.
#include "app/window/CHoardexDlg.h"

#include "app/dialogs/Prompts.h"
#include "app/text/Cp1251.h"
#include "app/widgets/CLoreView.h"
#include "app/work/LongWork.h"
#include "filter/ValueFilter.h"

#include <QLabel>

void CHoardexDlg::OnFilterByValues() {
    IPrompts::ValueFilterRequest request{m_strConditions, m_bFilterInFound};
    for (;;) {
        const std::optional<IPrompts::ValueFilterRequest> answer = m_prompts.valueFilter(this, request);
        if (!answer)
            return;
        request = *answer;
        m_strConditions = request.conditions;
        m_bFilterInFound = request.inFound;
        const std::optional<std::string> text =
            encodeOrRefuse(request.conditions, QStringLiteral("В условиях есть знак %1, которого нет в кодировке 1251. "
                                                              "Такого знака нет и в базе; уберите его из условий."));
        if (!text)
            continue;
        const hoardex::ConditionsParse parsed = hoardex::parseConditions(*text);
        if (!parsed.ok) {
            const QString what =
                parsed.badCondition.empty()
                    ? QStringLiteral("Не задано ни одного условия.")
                    : QStringLiteral("Не понимаю условие «%1».").arg(cp1251::decode(parsed.badCondition));
            m_prompts.messageBox(this,
                                 what + QStringLiteral("\nОжидается: МЕТКА ЗНАК ЧИСЛО через запятую, где ЗНАК — "
                                                       "= != < <= > >=, или «тип = ТИП», «тип != ТИП».\n"
                                                       "Например: тип = КОЛЬЦО, к силе >= 2, Вес <= 5"),
                                 QStringLiteral("Внимание"), IPrompts::Icon::Warning);
            continue;
        }

        const QString statusBefore = m_status->text();
        const QString choosing = QStringLiteral("Отбор: ") + request.conditions;
        setStatus(choosing);
        struct Chosen {
            hoardex::FilterOutcome outcome;
            PreparedHits shown;
        };
        const std::shared_ptr<const std::vector<float>> advances = m_editText->advanceTable();
        std::optional<Chosen> result;
        bool cancelled = false;
        {
            LongWork work(this, choosing);
            result = work.run([&](const hoardex::WorkControl& control) {
                Chosen chosen{hoardex::runValueFilter(parsed.conditions,
                                                      request.inFound ? m_found : m_store.allObjects(), &control),
                              {}};
                if (chosen.outcome.ok())
                    chosen.shown = prepareHits(chosen.outcome.ranked, advances.get());
                return chosen;
            });
            cancelled = work.cancelled();
        }
        // A cancelled or failed choice changes nothing, as a search does not.
        if (cancelled) {
            setStatus(statusBefore);
            return;
        }
        if (!result || result->outcome.status == hoardex::FilterOutcome::Status::OutOfMemory) {
            setStatus(statusBefore);
            reportOutOfMemory();
            return;
        }
        hoardex::FilterOutcome& outcome = result->outcome;
        m_found = std::move(outcome.found);
        // Like the search's check box, «В найденном» clears itself after each narrowing.
        m_bFilterInFound = false;
        showHits(std::move(result->shown), QStringLiteral("Отобрано: %1 объектов").arg(outcome.hits));
        return;
    }
}
