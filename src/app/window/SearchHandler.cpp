// The search over the store.
#include "app/window/CHoardexDlg.h"

#include "app/text/Cp1251.h"
#include "search/Search.h"

#include <QCheckBox>
#include <QLineEdit>
#include <new>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <utility>

// What the worker hands back: the logic's outcome with its text already turned into the pane's.
struct CHoardexDlg::SearchResult {
    hoardex::SearchOutcome outcome;
    CLoreView::TextLayout layout;
};

namespace {
// The hits' display texts go straight into the pane's text, piece by piece, so that the code
// page's bytes of a large result are never held beside the whole of it.
class PaneText : public hoardex::HitTextSink {
public:
    QString text;
    // Room that is not written to costs no memory, so a guess on the large side is free.
    void expect(std::size_t bytes) override { text.reserve(static_cast<qsizetype>(bytes)); }
    void append(std::string_view piece) override {
        cp1251::decodeAppend(piece, text);
#ifdef __GLIBC__
        // The parts given here are freed, but the allocator keeps their pages for itself: handed back now and
        // then, they leave room for the rest of the text instead of adding to it.
        if ((m_sinceTrim += piece.size()) > kTrimEvery) {
            m_sinceTrim = 0;
            malloc_trim(0);
        }
#endif
    }

private:
    static constexpr std::size_t kTrimEvery = 32u << 20;
    std::size_t m_sinceTrim = 0;
};
} // namespace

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
    options.caseless = m_bCaseless;
    const std::shared_ptr<const std::vector<float>> advances = m_editText->advanceTable();
    auto work = m_runner.runStep(searching, [&](const hoardex::WorkControl& control) {
        PaneText pane;
        hoardex::SearchOptions toPane = options;
        toPane.textSink = &pane;
        SearchResult r{m_session.search(*searchText, m_bSearchInFound, toPane, &control), {}};
        if (r.outcome.ok()) // the pane's layout is made here too, not on the window's thread
            r.layout = CLoreView::layoutText(std::move(pane.text), advances.get());
        return r;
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
            m_presenter->showSearchOutcome(result.outcome, std::move(result.layout), m_session.found(), searchText,
                                           m_bCaseless);
        }))
        return;
    // A search within the hits clears the check box; over all objects it was clear already.
    if (m_bSearchInFound) {
        m_bSearchInFound = false;
        DoDataExchange(false);
    }
}
