// What the pane and the tree show of the hits: the text of the hits, their marks, F3 and Shift+F3, the
// counts and bold names in the tree, and Alt+Left back to the hits; and the objects shown from the tree,
// for «Сравнить с выбранным ранее».
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/CLoreView.h"
#include "db/GameShape.h"
#include "db/ObjectStore.h"

namespace hoardex {
class MatchMarker;
struct SearchOutcome;
} // namespace hoardex

class CItemTreeModel;
class StatusLine;

class HitsPresenter : public QObject {
    Q_OBJECT
public:
    HitsPresenter(CLoreView& pane, CItemTreeModel& tree, StatusLine& status, QObject* parent = nullptr);
    ~HitsPresenter() override;

    // The hits to show, in the order given, taken on the worker: the pane makes each hit's text as it comes near
    // the screen.
    struct HitsText {
        std::vector<hoardex::ObjectEntry> hits;
    };
    static HitsText layOutHits(std::span<const hoardex::ObjectEntry> hits);
    // The shape the hits' texts are laid out in: the base's.
    void setShape(const hoardex::GameShape& shape) { m_shape = &shape; }

    // Shows objects as hits, in the order given, as the search shows its own: each display text
    // followed by an empty line, F3 and Shift+F3 stepping through them in this order, the tree
    // counting them per type and marking them in bold, and Alt+Left bringing them back after an
    // object has been selected. The status line reads `status`. `marker` marks its matches in each
    // hit as the hit is drawn; without one nothing is marked. The session's hits are the caller's to
    // set: this neither reads nor changes them. The views must stay valid while the hits can be shown
    // again, as views of the store's lines and names do.
    void showObjects(std::span<const hoardex::ObjectEntry> hits, const QString& status,
                     std::shared_ptr<hoardex::MatchMarker> marker = nullptr);
    // The same with the hits taken already.
    void showLaidOut(HitsText text, const QString& status, std::shared_ptr<hoardex::MatchMarker> marker = nullptr);
    // A search's hits, `found`, marked as `searchText` was searched.
    void showSearchOutcome(const hoardex::SearchOutcome& outcome, const hoardex::ObjectMap& found,
                           std::string_view searchText, bool caseless);
    // Alt+Left: the last hits again where the pane left them; nothing while they are on show.
    void bringBackHits();

    // The last hits shown, in the pane's order (none before the first); whether they are in the pane now, and
    // whether they came in an order of their own (a choice's ranking) rather than the search's key order.
    const std::vector<hoardex::ObjectEntry>& lastHits() const;
    bool hitsOnShow() const;
    bool hitsRanked() const;
    // The last hits' hit of that name at the pane's top, as F3 puts it there; the hits are brought back first
    // when an object is shown in their place.
    void scrollToHit(std::string_view name);

signals:
    // Other hits went on screen (not the same ones brought back).
    void hitsChanged();

public:
    // The objects shown from the tree in turn: the one before the current is the earlier one.
    void noteObjectShown(std::string_view name);
    // The object to compare `clicked` with: the current one, or for the current one the one before it;
    // empty when there is none.
    const std::string& earlierThan(std::string_view clicked) const;

private:
    struct ShownHits;
    // Into the pane, and counted in the tree: from hitMap when it holds the same hits, else from shown's.
    void putOnScreen(std::shared_ptr<ShownHits> shown, const hoardex::ObjectMap* hitMap);
    void countInTree(const ShownHits& shown, const hoardex::ObjectMap* hitMap);

    CLoreView& m_pane;
    CItemTreeModel& m_tree;
    StatusLine& m_status;
    std::shared_ptr<ShownHits> m_lastHits;
    std::string m_currentObject;
    std::string m_earlierObject;
    const hoardex::GameShape* m_shape = &hoardex::defaultGameShape();
};
