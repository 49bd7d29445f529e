// The search over the store.
#include "app/window/CHoardexDlg.h"

#include "app/text/Cp1251.h"
#include "search/Search.h"

#include <QCheckBox>
#include <QLineEdit>
#include <new>
#include <utility>

// What the worker hands back.
struct CHoardexDlg::SearchResult {
    hoardex::SearchOutcome outcome;
};

void CHoardexDlg::OnSearch() {
    const QString typed = m_editSearch->text();
    if (refuseNul(typed, QStringLiteral("В тексте поиска есть знак NUL (U+0000). Поиск его не принимает; "
                                        "уберите его из поиска.")))
        return;
    const std::optional<std::string> searchText =
        encodeOrRefuse(typed, QStringLiteral("В тексте поиска есть знак %1, которого нет в кодировке 1251. "
                                             "Такого знака нет и в базе; уберите его из поиска."));
    if (!searchText)
        return;
    const QString statusBefore = m_statusLine.text();
    const QString searching = QStringLiteral("Поиск: ") + typed;
    m_statusLine.show(searching);
    DoDataExchange(true);

    hoardex::SearchOptions options;
    options.caseless = m_caseless;
    // The pane makes the hits' display texts itself, as they come on screen.
    options.displayTexts = false;
    auto work = m_runner.runStep(searching, [&](const hoardex::WorkControl& control) {
        return SearchResult{m_session.search(*searchText, m_bSearchInFound, options, &control)};
    });
    // A failed or cancelled search changes nothing: the hits, the pane and the check box stay as they were.
    if (reportSearchFailure(work, statusBefore))
        return;
    takeSearchHits(*work.result, *searchText, statusBefore);
}

bool CHoardexDlg::reportSearchFailure(const CommandRunner::StepOutcome<SearchResult>& work,
                                      const QString& statusBefore) {
    using Status = hoardex::SearchOutcome::Status;
    if (!work.cancelled && work.result && work.result->outcome.status == Status::Ok)
        return false;
    m_statusLine.show(statusBefore);
    if (work.cancelled)
        return true;
    if (!work.result || work.result->outcome.status == Status::OutOfMemory) {
        m_runner.reportOutOfMemory();
        return true;
    }
    const hoardex::SearchOutcome& outcome = work.result->outcome;
    if (outcome.status == Status::CompileFailed) {
        m_session.reportCompileFailure(outcome.errorOffset, outcome.errorText);
    } else if (outcome.status == Status::MatchFailed) {
        m_prompts.messageBox(
            this,
            QStringLiteral("Поиск прерван: PCRE не смог проверить объект «%1» (%2, код %3). "
                           "Упростите выражение. Прежние результаты сохранены.")
                .arg(cp1251::decode(outcome.failedName), QString::fromLatin1(outcome.errorText.c_str()))
                .arg(outcome.matchCode),
            QStringLiteral("PCRE Error"), IPrompts::Icon::Error);
    }
    return true;
}

void CHoardexDlg::takeSearchHits(SearchResult& result, std::string_view searchText, const QString& statusBefore) {
    if (!m_session.replaceFound(std::move(result.outcome.found), statusBefore, [&] {
            m_presenter->showSearchOutcome(result.outcome, m_session.found(), searchText, m_caseless);
        }))
        return;
    // A search within the hits clears the check box; over all objects it was clear already.
    if (m_bSearchInFound) {
        m_bSearchInFound = false;
        DoDataExchange(false);
    }
}
