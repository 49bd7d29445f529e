// The search over the store.
#include "app/CHoardexDlg.h"

#include "app/CLoreView.h"
#include "app/Cp1251.h"
#include "app/Prompts.h"
#include "search/Search.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

// Encodes the typed text, runs the search, and then either reports a failure and returns or takes
// over the new hits. Text that cannot be encoded ends the search before the status or the members
// change.
void CHoardexDlg::OnSearch() {
    const QString typed = m_editSearch->text();
    const std::optional<std::string> searchText =
        encodeOrRefuse(typed, QStringLiteral("В тексте поиска есть знак %1, которого нет в кодировке 1251. "
                                             "Такого знака нет и в базе; уберите его из поиска."));
    if (!searchText)
        return;
    // Kept because the next line overwrites the status; both failure paths put it back.
    const QString statusBefore = m_status->text();
    setStatus(QStringLiteral("Поиск: ") + typed);
    // Brings the members up to date with the controls before m_bCaseless and m_bSearchInFound are
    // read below.
    DoDataExchange(true);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    hoardex::SearchOptions options;
    options.caseless = m_bCaseless;
    hoardex::SearchOutcome outcome =
        hoardex::runSearch(*searchText, m_bSearchInFound, m_store.allObjects(), m_found, nullptr, options);
    // Undoes the one override set above, ahead of the failure branches, so the message boxes do
    // not open under a wait cursor.
    QApplication::restoreOverrideCursor();

    // A failed search changes nothing: the hits, the pane and the check box stay as they were.
    if (outcome.status == hoardex::SearchOutcome::Status::CompileFailed) {
        setStatus(statusBefore);
        reportCompileFailure(outcome.errorOffset, outcome.errorText);
        return;
    }
    if (outcome.status == hoardex::SearchOutcome::Status::MatchFailed) {
        setStatus(statusBefore);
        m_prompts.messageBox(
            this,
            QStringLiteral("Поиск прерван: PCRE не смог проверить объект «%1» (%2, код %3). "
                           "Упростите выражение. Прежние результаты сохранены.")
                .arg(cp1251::decode(outcome.failedName), QString::fromLatin1(outcome.errorText.c_str()))
                .arg(outcome.matchCode),
            QStringLiteral("PCRE Error"), IPrompts::Icon::Error);
        return;
    }

    // Assigned after both failure returns, since m_found is also an input of the search. From here
    // on the hits live in m_found, and outcome.found is moved from.
    m_found = std::move(outcome.found);
    // A search within the hits clears the check box; over all objects it was clear already.
    if (m_bSearchInFound) {
        m_bSearchInFound = false;
        DoDataExchange(false);
    }
    showSearchHits(outcome, *searchText);
}
