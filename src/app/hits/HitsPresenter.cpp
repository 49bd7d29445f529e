#include "app/hits/HitsPresenter.h"

#include "app/model/CItemTreeModel.h"
#include "app/text/Cp1251.h"
#include "app/widgets/CLoreView.h"
#include "app/widgets/StatusLine.h"
#include "db/LoreFormatter.h"
#include "search/MatchMarks.h"
#include "search/Search.h"

namespace {
// Each hit's display text and the empty line after it, made when the pane asks for it.
class HitPieces : public LorePieces {
public:
    HitPieces(std::vector<hoardex::ObjectEntry> shown, const hoardex::GameShape& shape)
        : hits(std::move(shown)), m_shape(shape) {}
    int count() const override { return static_cast<int>(hits.size()); }
    QString text(int piece) const override {
        std::string bytes;
        const std::string_view line = hits[static_cast<std::size_t>(piece)].line;
        bytes.reserve(line.size() + line.size() / 8 + 8);
        hoardex::appendFormattedLore(line, bytes, m_shape);
        bytes += "\r\n\r\n";
        return cp1251::decode(bytes);
    }
    int sizeHint(int piece) const override {
        return static_cast<int>(hits[static_cast<std::size_t>(piece)].line.size());
    }

    const std::vector<hoardex::ObjectEntry> hits;

private:
    const hoardex::GameShape& m_shape;
};
} // namespace

// What the pane shows of a search, or of showObjects, for Alt+Left to bring back.
struct HitsPresenter::ShownHits {
    std::shared_ptr<const HitPieces> pieces;
    std::shared_ptr<hoardex::MatchMarker> marker;
    QString status;
    int topHit = 0;
    int topLineInHit = 0;
    bool onShow = false;
    bool ranked = false;
    const std::vector<hoardex::ObjectEntry>& hits() const { return pieces->hits; }
};

HitsPresenter::HitsPresenter(CLoreView& pane, CItemTreeModel& tree, StatusLine& status, QObject* parent)
    : QObject(parent), m_pane(pane), m_tree(tree), m_status(status) {
    // A load rebuilds the tree without marks; the hits still in the pane are marked again.
    connect(&m_tree, &QAbstractItemModel::modelReset, this, [this] {
        if (m_lastHits && m_lastHits->onShow)
            countInTree(*m_lastHits, nullptr);
    });
    // Where the pane leaves the hits for an object, so that Alt+Left returns to the same place.
    connect(&m_pane, &CLoreView::hitsLeaving, this, [this](int topHit, int topLineInHit) {
        if (m_lastHits && m_lastHits->onShow) {
            m_lastHits->topHit = topHit;
            m_lastHits->topLineInHit = topLineInHit;
            m_lastHits->onShow = false;
        }
    });
}

HitsPresenter::~HitsPresenter() = default;

HitsPresenter::HitsText HitsPresenter::layOutHits(std::span<const hoardex::ObjectEntry> hits) {
    return HitsText{std::vector<hoardex::ObjectEntry>(hits.begin(), hits.end())};
}

void HitsPresenter::showObjects(std::span<const hoardex::ObjectEntry> hits, const QString& status,
                                std::shared_ptr<hoardex::MatchMarker> marker) {
    showLaidOut(layOutHits(hits), status, std::move(marker));
}

void HitsPresenter::showLaidOut(HitsText text, const QString& status, std::shared_ptr<hoardex::MatchMarker> marker) {
    auto shown = std::make_shared<ShownHits>();
    shown->pieces = std::make_shared<const HitPieces>(std::move(text.hits), *m_shape);
    shown->marker = std::move(marker);
    shown->status = status;
    shown->ranked = true;
    putOnScreen(std::move(shown), nullptr);
}

void HitsPresenter::showSearchOutcome(const hoardex::SearchOutcome& outcome, const hoardex::ObjectMap& found,
                                      std::string_view searchText, bool caseless) {
    auto shown = std::make_shared<ShownHits>();
    // In the hits' key order.
    shown->pieces =
        std::make_shared<const HitPieces>(std::vector<hoardex::ObjectEntry>(found.begin(), found.end()), *m_shape);
    // Marked as it was searched, whatever the option says by the time a hit is drawn.
    shown->marker = std::make_shared<hoardex::MatchMarker>(searchText, caseless, *m_shape);
    shown->status = QStringLiteral("Найдено: %1 объектов").arg(outcome.hits);
    putOnScreen(std::move(shown), &found);
}

void HitsPresenter::bringBackHits() {
    if (!m_lastHits || m_lastHits->onShow)
        return;
    const int topHit = m_lastHits->topHit, topLineInHit = m_lastHits->topLineInHit;
    putOnScreen(m_lastHits, nullptr);
    m_pane.scrollToHitLine(topHit, topLineInHit);
}

void HitsPresenter::putOnScreen(std::shared_ptr<ShownHits> shown, const hoardex::ObjectMap* hitMap) {
    CLoreView::MarkFinder marks;
    if (shown->marker) {
        marks = [shown](int hit) {
            std::vector<std::pair<int, int>> out;
            for (const hoardex::TextRange& r :
                 shown->marker->displayMarks(shown->hits()[static_cast<std::size_t>(hit)].line))
                out.emplace_back(static_cast<int>(r.from), static_cast<int>(r.to));
            return out;
        };
    }
    m_pane.setPieces(shown->pieces, std::move(marks));
    countInTree(*shown, hitMap);
    m_status.show(shown->status);
    shown->onShow = true;
    const bool other = shown != m_lastHits;
    m_lastHits = std::move(shown);
    if (other)
        emit hitsChanged();
}

const std::vector<hoardex::ObjectEntry>& HitsPresenter::lastHits() const {
    static const std::vector<hoardex::ObjectEntry> none;
    return m_lastHits ? m_lastHits->hits() : none;
}

bool HitsPresenter::hitsOnShow() const {
    return m_lastHits && m_lastHits->onShow;
}

bool HitsPresenter::hitsRanked() const {
    return m_lastHits && m_lastHits->ranked;
}

void HitsPresenter::scrollToHit(std::string_view name) {
    if (!m_lastHits)
        return;
    if (!m_lastHits->onShow)
        putOnScreen(m_lastHits, nullptr);
    const std::vector<hoardex::ObjectEntry>& hits = m_lastHits->hits();
    for (std::size_t i = 0; i < hits.size(); ++i)
        if (hits[i].name == name) {
            m_pane.scrollToHit(static_cast<int>(i));
            return;
        }
}

void HitsPresenter::countInTree(const ShownHits& shown, const hoardex::ObjectMap* hitMap) {
    if (shown.hits().empty()) {
        m_tree.clearHits();
    } else if (hitMap) {
        m_tree.setHits(*hitMap);
    } else {
        m_tree.setHits(std::span<const hoardex::ObjectEntry>(shown.hits())); // no map to build: Alt+Left stays quick
    }
}

void HitsPresenter::noteObjectShown(std::string_view name) {
    if (name == m_currentObject)
        return;
    m_earlierObject = std::exchange(m_currentObject, std::string(name));
}

const std::string& HitsPresenter::earlierThan(std::string_view clicked) const {
    return clicked == m_currentObject ? m_earlierObject : m_currentObject;
}
