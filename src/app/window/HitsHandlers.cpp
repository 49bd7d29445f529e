// The hits in the pane: their marks, the «Поиск» menu, from hit to hit and back to the hits.
#include "app/window/CHoardexDlg.h"

#include "app/dialogs/Prompts.h"
#include "app/model/CItemTreeModel.h"
#include "app/text/Cp1251.h"
#include "app/widgets/CLoreView.h"
#include "app/window/Profile.h"
#include "db/LoreFormatter.h"
#include "search/MatchMarks.h"
#include "search/Search.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

void CHoardexDlg::buildSearchMenu() {
    m_bCaseless = m_profile.readCaseless();
    m_searchMenu = m_menuBar->addMenu(QStringLiteral("Поиск"));
    m_searchMenu->setObjectName(QStringLiteral("menuSearch"));
    const auto add = [this](const QString& text, const char* name, const QKeySequence& keys, auto handler) {
        QAction* action = m_searchMenu->addAction(text, this, handler);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        return action;
    };
    add(QStringLiteral("Строка поиска"), "actionFocusSearch", QKeySequence(Qt::CTRL | Qt::Key_F),
        [this] { OnFocusSearch(); });
    add(QStringLiteral("Следующий найденный"), "actionNextHit", QKeySequence(Qt::Key_F3), [this] { OnNextHit(); });
    add(QStringLiteral("Предыдущий найденный"), "actionPreviousHit", QKeySequence(Qt::SHIFT | Qt::Key_F3),
        [this] { OnPreviousHit(); });
    add(QStringLiteral("Назад к найденному"), "actionBackToHits", QKeySequence(Qt::ALT | Qt::Key_Left),
        [this] { OnBackToHits(); });
    m_searchCommandsEnd = m_searchMenu->addSeparator();
    m_actionCaseless = m_searchMenu->addAction(QStringLiteral("Без учёта регистра"));
    m_actionCaseless->setObjectName(QStringLiteral("actionCaseless"));
    m_actionCaseless->setCheckable(true);
    m_actionCaseless->setChecked(m_bCaseless);
    connect(m_actionCaseless, &QAction::toggled, this, [this](bool on) { OnCaselessToggled(on); });

    // A load rebuilds the tree without marks; the hits still in the pane are marked again.
    connect(m_treeModel, &QAbstractItemModel::modelReset, this, [this] {
        if (m_lastHits && m_lastHits->onShow)
            markTree(*m_lastHits, nullptr);
    });

    // Where the pane leaves the hits for an object, so that Alt+Left returns to the same place.
    connect(m_editText, &CLoreView::hitsLeaving, this, [this](int topLine) {
        if (m_lastHits && m_lastHits->onShow) {
            m_lastHits->topLine = topLine;
            m_lastHits->onShow = false;
        }
    });
}

void CHoardexDlg::addSearchCommand(QAction* action) {
    m_searchMenu->insertAction(m_searchCommandsEnd, action);
}

void CHoardexDlg::OnFocusSearch() {
    m_editSearch->setFocus(Qt::ShortcutFocusReason);
    m_editSearch->selectAll();
}

void CHoardexDlg::OnNextHit() {
    m_editText->nextHit();
}

void CHoardexDlg::OnPreviousHit() {
    m_editText->previousHit();
}

void CHoardexDlg::OnBackToHits() {
    if (!m_lastHits || m_lastHits->onShow)
        return;
    const int topLine = m_lastHits->topLine;
    presentHits(m_lastHits, nullptr);
    m_editText->scrollToLine(topLine);
}

void CHoardexDlg::OnCaselessToggled(bool on) {
    m_bCaseless = on;
    if (!m_profile.writeCaseless(on))
        m_prompts.messageBox(this,
                             QStringLiteral("Не удалось сохранить настройку «Без учёта регистра».\n"
                                            "Она действует до закрытия программы."),
                             QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
}

void CHoardexDlg::showSearchHits(const hoardex::SearchOutcome& outcome, CLoreView::TextLayout layout,
                                 std::string_view searchText) {
    auto shown = std::make_shared<ShownHits>();
    shown->layout = std::move(layout);
    shown->starts.reserve(outcome.hitStarts.size());
    for (const std::size_t start : outcome.hitStarts)
        shown->starts.push_back(static_cast<int>(start));
    // The text follows m_found's key order, and so do the starts.
    shown->hits.assign(m_found.begin(), m_found.end());
    // Marked as it was searched, whatever the option says by the time a hit is drawn.
    shown->marker = std::make_shared<hoardex::MatchMarker>(searchText, m_bCaseless);
    shown->status = QStringLiteral("Найдено: %1 объектов").arg(outcome.hits);
    presentHits(std::move(shown), &m_found);
}

CHoardexDlg::PreparedHits CHoardexDlg::prepareHits(std::span<const hoardex::ObjectEntry> hits,
                                                   const std::vector<float>* advances) {
    PreparedHits prepared;
    std::string text;
    prepared.starts.reserve(hits.size());
    for (const hoardex::ObjectEntry& hit : hits) {
        prepared.starts.push_back(static_cast<int>(text.size()));
        hoardex::appendFormattedLore(hit.line, text);
        text += "\r\n\r\n";
    }
    prepared.layout = CLoreView::layoutText(cp1251::decode(text), advances);
    prepared.hits.assign(hits.begin(), hits.end());
    return prepared;
}

void CHoardexDlg::showHits(std::span<const hoardex::ObjectEntry> hits, const QString& status,
                           std::shared_ptr<hoardex::MatchMarker> marker) {
    showHits(prepareHits(hits, m_editText->advanceTable().get()), status, std::move(marker));
}

void CHoardexDlg::showHits(PreparedHits prepared, const QString& status, std::shared_ptr<hoardex::MatchMarker> marker) {
    auto shown = std::make_shared<ShownHits>();
    shown->layout = std::move(prepared.layout);
    shown->starts = std::move(prepared.starts);
    shown->hits = std::move(prepared.hits);
    shown->marker = std::move(marker);
    shown->status = status;
    presentHits(std::move(shown), nullptr);
}

void CHoardexDlg::presentHits(std::shared_ptr<ShownHits> shown, const hoardex::ObjectMap* hitMap) {
    // Alt+Left shows the same layout again, measured once.
    m_editText->setDisplayText(shown->layout);
    CLoreView::MarkFinder marks;
    if (shown->marker) {
        marks = [shown](int hit) {
            std::vector<std::pair<int, int>> out;
            for (const hoardex::TextRange& r :
                 shown->marker->displayMarks(shown->hits[static_cast<std::size_t>(hit)].line))
                out.emplace_back(static_cast<int>(r.from), static_cast<int>(r.to));
            return out;
        };
    }
    m_editText->setHits(shown->starts, std::move(marks));
    markTree(*shown, hitMap);
    setStatus(shown->status);
    shown->onShow = true;
    m_lastHits = std::move(shown);
}

void CHoardexDlg::markTree(const ShownHits& shown, const hoardex::ObjectMap* hitMap) {
    if (shown.hits.empty()) {
        m_treeModel->clearHits();
    } else if (hitMap) {
        m_treeModel->setHits(*hitMap);
    } else {
        hoardex::ObjectMap map;
        map.reserve(shown.hits.size());
        for (const hoardex::ObjectEntry& hit : shown.hits)
            map.insert(hit.name, hit.line);
        m_treeModel->setHits(map);
    }
}
