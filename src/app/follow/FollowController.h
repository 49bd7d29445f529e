// «Следить за журналом...», «Добавлять новые сразу», «Новые предметы» and «Импорт из журнала...»: the followed
// log, the items taken from it that wait to be added, their window, the place in the log kept in the profile,
// and old logs read whole.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/CNewItemsDlg.h"
#include "app/session/ControllerContext.h"
#include "capture/CapturedItems.h"
#include "db/TextEncoding.h"

namespace hoardex {
struct LogPosition;
}

class CommandRunner;
class DatabaseSession;
class IPrompts;
class LogFollow;
class Profile;
class QAction;
class QMenu;
class QWidget;
class StatusLine;

class FollowController : public QObject {
    Q_OBJECT
public:
    explicit FollowController(const ControllerContext& context);

    // The three commands at the end of `file`.
    void buildMenu(QMenu* file);
    // The default database once its load at start has succeeded: added to while no other file is in use.
    void setLoadedDefaultDb(const QString& path) { m_loadedDefaultDb = path; }
    // Follows the log the profile names, from its kept place.
    void startAtStart();

    // «Следить за журналом...»: chooses a client's log and follows it, or stops following.
    void OnFollowLog();
    // «Новые предметы»: the items found in the log that wait to be added.
    void OnShowNewItems();
    // «Импорт из журнала...»: a whole old log into the file items are added to, as long work; its other texts
    // wait in «Новые предметы».
    void OnImportLog();

    // Only what is added or dismissed is behind the kept place: the rest is read again after a restart.
    void keepPosition();

    // Read by tests.
    LogFollow& logFollow() const { return *m_logFollow; }
    const std::vector<hoardex::CapturedItem>& capturedItems() const { return m_captured; }
    CNewItemsDlg* newItemsWindow() const { return m_newItems.data(); }

private:
    // A log chosen in the open dialog titled `title`, and the encoding the player confirmed for it.
    struct ChosenLog {
        QString path;
        hoardex::TextEncoding encoding;
    };
    std::optional<ChosenLog> chooseLog(const QString& title);
    bool startFollowing(const QString& log, hoardex::TextEncoding encoding, bool fromStart,
                        const hoardex::LogPosition* saved);
    // A long read of what the log holds before following starts, as long work; false when it did not end,
    // and following is stopped.
    bool readBacklog(const QString& log);
    void stopFollowing();
    // The blocks are taken only while no dialog is open and no long work runs.
    bool idle() const;
    // The file items are added to: the one in use, else the default database loaded at start.
    QString addTarget() const;
    void takeCaptured();
    // The taken items into the list, or into `add` where they are added at once; true when one was listed.
    bool listTaken(std::vector<hoardex::CapturedItem>& items, bool atOnce, std::vector<hoardex::CapturedItem>& add);
    // «Добавлено N» on the status line once written; false when nothing could be.
    bool addCaptured(const std::vector<hoardex::CapturedItem>& items, const QString& target);
    bool replaceCaptured(const std::vector<hoardex::CapturedItem>& items, const QString& target);
    // «Добавить», or «Заменить старые» for the chosen items held with another text in the file in use.
    void addChosen(bool replace);
    // `asked`: by the command; else because items were found.
    void showNewItems(bool asked);
    void dismissChosen();
    void resortCaptured();
    void showCaptured();

    QWidget& m_window;
    IPrompts& m_prompts;
    const Profile& m_profile;
    CommandRunner& m_runner;
    DatabaseSession& m_session;
    StatusLine& m_statusLine;

    LogFollow* m_logFollow = nullptr;
    QPointer<CNewItemsDlg> m_newItems;
    std::vector<hoardex::CapturedItem> m_captured; // found in the log, neither added nor dismissed
    QAction* m_actionFollow = nullptr;
    QAction* m_actionFollowAutoAdd = nullptr;
    QString m_loadedDefaultDb;   // the default database when its load at start succeeded
    bool m_captureRetry = false; // a take of the blocks waits for the window to be idle
    bool m_addingCaptured = false;
    QString m_keptPosition;
};
