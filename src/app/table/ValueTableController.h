// «Таблица значений»: the window of the hits' values beside the main one, the conditions whose labels it
// has taken, and what its rows, bars and CSV do.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

#include "app/dialogs/CValueTableDlg.h"
#include "app/session/ControllerContext.h"
#include "base/WorkControl.h"
#include "db/ObjectStore.h"

class CommandRunner;
class DatabaseSession;
class HitsPresenter;
class IPrompts;
class Profile;
class QWidget;
class StatusLine;

class ValueTableController : public QObject {
    Q_OBJECT
public:
    explicit ValueTableController(const ControllerContext& context);

    // The conditions of the last «Отбор по значениям...», whose labels join the table's at its next fill.
    void setFilterConditions(const QString& conditions) { m_filterConditions = conditions; }

    // Opens the table beside the window, or brings it to the front, filled from the hits.
    void open();
    // Whether F3 and Shift+F3 follow the table's order.
    bool leadsHits() const;
    // From hit to hit in the table's order: 1 on, -1 back.
    void step(int direction);

    // Above how many hits the table's fill, its chart and the count of «+» run as long work, and what that work
    // does first (a test may wait there).
    struct Seams {
        std::size_t inWorkAbove = 50'000;
        std::function<void(const hoardex::WorkControl&)> beforeWork;
    };
    void setSeams(Seams seams) { m_seams = std::move(seams); }
    // Where a window of size `wanted` goes beside `window` on `screen` (an empty one has no bounds): right of it,
    // else left, else narrower on the roomier side, else against the screen's right edge.
    static QRect besideWindow(const QRect& window, const QSize& wanted, const QRect& screen);

private:
    void create();
    void bringToFront();
    void refill();
    // A bar of the chart: the hits narrowed to those, as «Искать в найденном» narrows them.
    void narrowToBar(const std::vector<hoardex::ObjectEntry>& hits, const QString& what);
    void saveCsv();
    CValueTableDlg::WorkEnd runWork(const QString& label, std::size_t hits,
                                    const std::function<bool(const hoardex::WorkControl*)>& step);

    QWidget& m_window;
    IPrompts& m_prompts;
    const Profile& m_profile;
    CommandRunner& m_runner;
    DatabaseSession& m_session;
    HitsPresenter& m_presenter;
    StatusLine& m_statusLine;
    QString m_filterConditions;

    QPointer<CValueTableDlg> m_valueTable;
    QString m_tableConditions; // the conditions whose labels the table has taken
    Seams m_seams;
};
