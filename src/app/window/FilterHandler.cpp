// «Отбор по значениям...»: the objects whose lore numbers meet the user's conditions, ranked by the first one.
#include "app/window/CHoardexDlg.h"

#include "app/table/ValueTableController.h"
#include "app/text/RussianCount.h"
#include "app/text/ValueMessages.h"
#include "filter/ValueFilter.h"

#include <new>

void CHoardexDlg::OnFilterByValues() {
    IPrompts::ValueFilterRequest request = m_lastFilter;
    std::optional<std::vector<hoardex::ValueCondition>> conditions;
    while (!conditions) {
        const std::optional<IPrompts::ValueFilterRequest> answer = m_prompts.valueFilter(this, request);
        if (!answer)
            return;
        request = *answer;
        m_lastFilter = request;
        m_valueTable->setFilterConditions(request.conditions);
        conditions = parseFilterConditions(request);
    }
    const QString statusBefore = m_statusLine.text();
    const QString choosing = QStringLiteral("Отбор: ") + request.conditions;
    m_statusLine.show(choosing);
    struct Chosen {
        hoardex::FilterOutcome outcome;
        HitsPresenter::HitsText shown;
    };
    auto work = m_runner.runStep(choosing, [&](const hoardex::WorkControl& control) {
        Chosen chosen{m_session.filter(*conditions, request.inFound, &control), {}};
        if (chosen.outcome.ok())
            chosen.shown = HitsPresenter::layOutHits(chosen.outcome.ranked);
        return chosen;
    });
    // A cancelled or failed choice changes nothing, as a search does not.
    if (work.cancelled || !work.result || work.result->outcome.status == hoardex::FilterOutcome::Status::OutOfMemory) {
        m_statusLine.show(statusBefore);
        if (!work.cancelled)
            m_runner.reportOutOfMemory();
        return;
    }
    takeFilterHits(work.result->outcome, std::move(work.result->shown), statusBefore);
}

void CHoardexDlg::takeFilterHits(hoardex::FilterOutcome& outcome, HitsPresenter::HitsText shown,
                                 const QString& statusBefore) {
    if (!m_session.replaceFound(std::move(outcome.found), statusBefore, [&] {
            m_presenter->showLaidOut(std::move(shown),
                                     QStringLiteral("Отобрано: ") + countOf(outcome.hits, nouns::kObject));
        }))
        return;
    // Like the search's check box, «В найденном» clears itself after each narrowing.
    m_lastFilter.inFound = false;
}

std::optional<std::vector<hoardex::ValueCondition>>
CHoardexDlg::parseFilterConditions(const IPrompts::ValueFilterRequest& request) {
    if (refuseNul(request.conditions,
                  QStringLiteral("В условиях есть знак NUL (U+0000). Отбор его не принимает; уберите его из условий.")))
        return std::nullopt;
    const std::optional<std::string> text =
        encodeOrRefuse(request.conditions, QStringLiteral("В условиях есть знак %1, которого нет в кодировке 1251. "
                                                          "Такого знака нет и в базе; уберите его из условий."));
    if (!text)
        return std::nullopt;
    hoardex::ConditionsParse parsed = hoardex::parseConditions(*text);
    if (parsed.ok)
        return std::move(parsed.conditions);
    m_prompts.messageBox(this,
                         conditionsNotUnderstood(parsed.badCondition) +
                             QStringLiteral("\nНапример: тип = КОЛЬЦО, к силе >= 2, Вес <= 5"),
                         QStringLiteral("Внимание"), IPrompts::Icon::Warning);
    return std::nullopt;
}
