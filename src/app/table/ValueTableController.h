// «Таблица значений»: the window of the hits' values beside the main one, the conditions whose labels it
// has taken, and what its rows, bars and CSV do.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "db/ObjectStore.h"

class CValueTableDlg;
class CommandRunner;
class DatabaseSession;
class HitsPresenter;
class IPrompts;
class Profile;
class QWidget;

class ValueTableController : public QObject {
    Q_OBJECT
public:
    // `lastConditions`: the conditions of the last «Отбор по значениям...», whose labels join the table's.
    ValueTableController(QWidget& window, IPrompts& prompts, const Profile& profile, CommandRunner& runner,
                         DatabaseSession& session, HitsPresenter& presenter, std::function<QString()> lastConditions);

    // Opens the table beside the window, or brings it to the front, filled from the hits.
    void open();
    // Whether F3 and Shift+F3 follow the table's order.
    bool leadsHits() const;
    // From hit to hit in the table's order: 1 on, -1 back.
    void step(int direction);

private:
    void create();
    void refill();
    // A bar of the chart: the hits narrowed to those, as «Искать в найденном» narrows them.
    void narrowToBar(const std::vector<hoardex::ObjectEntry>& hits, const QString& what);
    void saveCsv();

    QWidget& m_window;
    IPrompts& m_prompts;
    const Profile& m_profile;
    CommandRunner& m_runner;
    DatabaseSession& m_session;
    HitsPresenter& m_presenter;
    std::function<QString()> m_lastConditions;

    CValueTableDlg* m_valueTable = nullptr;
    QString m_strTableConditions; // the conditions whose labels the table has taken
};
