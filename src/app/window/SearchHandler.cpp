// The search over the store.
#include "app/window/CHoardexDlg.h"

#include "app/dialogs/Prompts.h"
#include "app/text/Cp1251.h"
#include "app/widgets/CLoreView.h"
#include "app/work/LongWork.h"
#include "search/Search.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <new>
#include <utility>

namespace {
// What the worker hands back: the logic's outcome with its text already turned into the pane's.
struct SearchResult {
    hoardex::SearchOutcome outcome;
    CLoreView::TextLayout layout;
};
} // namespace

void CHoardexDlg::OnSearch() {
    const QString typed = m_editSearch->text();
    const std::optional<std::string> searchText =
        encodeOrRefuse(typed, QStringLiteral("В тексте поиска есть знак %1, которого нет в кодировке 1251. "
                                             "Такого знака нет и в базе; уберите его из поиска."));
    if (!searchText)
        return;
    const QString statusBefore = m_status->text();
    const QString searching = QStringLiteral("Поиск: ") + typed;
    setStatus(searching);
    DoDataExchange(true);

    hoardex::SearchOptions options;
    options.caseless = m_bCaseless;
    const std::shared_ptr<const std::vector<float>> advances = m_editText->advanceTable();
    std::optional<SearchResult> result;
    bool cancelled = false;
    {
        LongWork work(this, searching);
        result = work.run([&](const hoardex::WorkControl& control) {
            SearchResult r{
                hoardex::runSearch(*searchText, m_bSearchInFound, m_store.allObjects(), m_found, &control, options),
                {}};
            if (r.outcome.ok()) { // the pane's text and its layout are made here too, not on the window's thread
                r.layout = CLoreView::layoutText(cp1251::decode(r.outcome.text), advances.get());
                r.outcome.text = std::string();
            }
            return r;
        });
        // A search that ended before it saw the cancel is dropped all the same: the user asked for nothing.
        cancelled = work.cancelled();
    }

    // A failed or cancelled search changes nothing: the hits, the pane and the check box stay as they were.
    if (cancelled) {
        setStatus(statusBefore);
        return;
    }
    if (!result || result->outcome.status == hoardex::SearchOutcome::Status::OutOfMemory) {
        setStatus(statusBefore);
        reportOutOfMemory();
        return;
    }
    hoardex::SearchOutcome& outcome = result->outcome;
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

    // Shown first, with the new hits: that is the step that still allocates, and on failure the old hits return.
    hoardex::ObjectMap previous = std::exchange(m_found, std::move(outcome.found));
    try {
        showSearchHits(outcome, std::move(result->layout), *searchText);
    } catch (const std::bad_alloc&) {
        m_found = std::move(previous);
        setStatus(statusBefore);
        reportOutOfMemory();
        return;
    }
    // A search within the hits clears the check box; over all objects it was clear already.
    if (m_bSearchInFound) {
        m_bSearchInFound = false;
        DoDataExchange(false);
    }
}
