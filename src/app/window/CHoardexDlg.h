// The main window: the frame of controls, menus and layout, the prompts and the profile. Each command
// asks the database session for data and the hits presenter to show it.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialogs/Prompts.h"
#include "app/hits/HitsPresenter.h"
#include "app/session/ControllerContext.h"
#include "app/session/DatabaseSession.h"
#include "app/widgets/StatusLine.h"
#include "app/work/CommandRunner.h"

class CLoreView;
class FollowController;
class QAction;
class QMenu;
class Profile;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class CItemTreeModel;
class ValueTableController;
class QModelIndex;
class QTreeView;

class CHoardexDlg : public QDialog {
    Q_OBJECT
public:
    CHoardexDlg(IPrompts& prompts, const Profile& profile, QWidget* parent = nullptr);
    ~CHoardexDlg() override;

    // Runs the start-up steps that need the window: icons, the About entry, and the default database, or
    // `startFile` in its place when one is given (opened as «Открыть» opens a file; the default's label stays).
    void OnInitDialog(const QString& startFile = {});

    bool LoadDatabase(const QString& path);
    void FillTree();
    QString FormatLore(std::string line) const;

    void OnFileOpen();
    // Files dropped onto the window: the first is opened as «Открыть» opens it, the others are left (the status
    // line says so); a folder is refused with a message.
    void OnDropFiles(const QStringList& paths);
    // What «Открыть» does once a file is chosen: `path` becomes the file in use and is loaded.
    void openDatabaseFile(const QString& path);
    void OnTreeSelChanged(const QModelIndex& current);
    // A type opened in the tree: one with many names not yet in order stays closed while they are put in order as
    // long work, and opens once that has ended; a cancel leaves it closed.
    void OnTreeExpanded(const QModelIndex& root);
    void OnSearch();
    void OnFilterByValues();
    // «Таблица значений»: the hits' values in a window beside this one, refilled as the hits change.
    void OnValueTable();
    void OnAddObjects();
    // «Импорт...»: a lore file in UTF-8, KOI8-R or code page 1251, its object lines added as lines.
    void OnImport();
    // «Сравнить с выбранным ранее» on the object at `clicked` in the tree.
    void OnCompareWithEarlier(const QModelIndex& clicked);
    // «Форма опознания»: the base in use (else the default database) is read in `id`'s shape from now on, kept in
    // the profile, and loaded again in it.
    void OnShapeChosen(hoardex::GameShapeId id);
    void OnSetDefaultDb();
    // The default database's path in its label, cut in the middle where it is too long, whole as the tooltip.
    void showDefaultDb();
    // Once, when the portable settings file's folder cannot be written.
    void tellUnwritableProfile();
    void OnAbout();

    // The «Поиск» menu: from hit to hit, back to the hits, the search field, the case option.
    void OnNextHit();
    void OnPreviousHit();
    void OnBackToHits();
    void OnFocusSearch();
    void OnCaselessToggled(bool on);

    // For commands of other features: puts the action into the «Поиск» menu, after the commands
    // already there and above the option «Без учёта регистра». The menu shows its shortcut, which
    // works anywhere in the window.
    void addSearchCommand(QAction* action);

    // The rooms: the database in use with its hits, what the pane and the tree show of the hits, the
    // runner of every command and its long work, and the followed log.
    DatabaseSession& session() { return m_session; }
    HitsPresenter& hits() { return *m_presenter; }
    CommandRunner& runner() { return m_runner; }
    FollowController& follow() const { return *m_followController; }
    ValueTableController& valueTable() const { return *m_valueTable; }

    // Whether «Без учёта регистра» is checked; saved in the profile.
    bool caseless() const { return m_caseless; }
    // Tests make the loader's limits small through this, so that small files reach the paths of large ones.
    void setLoaderSeams(const hoardex::DatabaseLoader::Seams& seams) { m_session.setLoaderSeams(seams); }

    // When opening a type orders its names as long work, and what that work does first (a test may wait there).
    struct TreeOrderSeams {
        std::size_t inWorkAbove = 50'000;
        std::function<void(const hoardex::WorkControl&)> beforeOrder;
    };
    void setTreeOrderSeams(TreeOrderSeams seams) { m_treeOrderSeams = std::move(seams); }

    // The data, read by tests and benchmarks.
    const hoardex::ObjectStore& store() const { return m_session.store(); }
    const hoardex::ObjectMap& found() const { return m_session.found(); }
    const QString& dbPath() const { return m_session.dbPath(); }
    const QString& defaultDb() const { return m_strDefaultDb; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void buildControls();
    // What the controllers are made with, once the presenter is.
    ControllerContext context();
    // The long work of OnTreeExpanded(), once the view is done with the event that opened the type.
    void orderAndOpen(const QModelIndex& root);
    void buildMenu();
    void buildSearchMenu();
    void buildShapeMenu(QMenu* file);
    // The session's shape in the menu and the presenter, after each load.
    void showShape();
    // After an Open that found no objects in a file without a shape of its own: the box that offers the other
    // shape, when many of its lines fit it.
    void offerOtherShape(const QString& path, const DatabaseSession::Loaded& loaded);
    // Copies between the check box and m_bSearchInFound: into the member when saving, else into the control.
    void DoDataExchange(bool saveAndValidate);
    // The text as code page 1251 bytes; otherwise the "Внимание" box with `message`, whose %1 names
    // the first character the code page lacks, and nothing.
    std::optional<std::string> encodeOrRefuse(const QString& text, const QString& message);
    // A NUL in a pattern or conditions would end them early (the pattern library takes C strings): the "Внимание"
    // box with `message` and true; false when the text holds none.
    bool refuseNul(const QString& text, const QString& message);
    // The tree's context menu with «Сравнить с выбранным ранее».
    void buildCompareMenu();
    // A load into the session and the tree filled from it, then the load's last boxes.
    DatabaseSession::LoadEnd loadAndFill(const QString& path);
    // Adds folded lines through the session and loads the file again after a write; false when nothing
    // was written and the user's text is to be offered again.
    bool addAndReload(const std::string& folded);
    // The display text of one object line into the pane; a very long line is formatted off the window's thread.
    void showObjectText(std::string_view line);
    // The search's failures, each in its box, with the status line as it was before; false for none.
    // The value filter's hits into the session and onto the screen; on running out of memory the old hits stay.
    void takeFilterHits(hoardex::FilterOutcome& outcome, HitsPresenter::HitsText shown, const QString& statusBefore);
    struct SearchResult;
    bool reportSearchFailure(const CommandRunner::StepOutcome<SearchResult>& outcome, const QString& statusBefore);
    // The search's hits into the session and onto the screen; on running out of memory the old hits stay.
    void takeSearchHits(SearchResult& result, std::string_view searchText, const QString& statusBefore);
    // Parses the value filter's conditions, each failure in its box; nothing after one.
    std::optional<std::vector<hoardex::ValueCondition>>
    parseFilterConditions(const IPrompts::ValueFilterRequest& request);

    IPrompts& m_prompts;
    const Profile& m_profile;

    QIcon m_hIcon;
    QString m_strDefaultDb;
    bool m_bSearchInFound = false;
    bool m_caseless = false;
    // The last answer to «Отбор по значениям...», shown again the next time.
    IPrompts::ValueFilterRequest m_lastFilter;

    // The controls.
    QLabel* m_status = nullptr;
    QTreeView* m_tree = nullptr;
    CItemTreeModel* m_treeModel = nullptr; // the tree's rows, from a snapshot of the session's store
    CLoreView* m_editText = nullptr;
    QLineEdit* m_editSearch = nullptr;
    QLabel* m_defaultDbLabel = nullptr;
    QCheckBox* m_checkSearchInFound = nullptr;
    QAction* m_actionShapeFirst = nullptr;
    QAction* m_actionShapeSecond = nullptr;
    QPushButton* m_buttonSearch = nullptr;
    QPushButton* m_buttonOpen = nullptr;
    QPushButton* m_buttonExit = nullptr;
    QPushButton* m_buttonDefaultDb = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_searchMenu = nullptr;
    QAction* m_actionCaseless = nullptr;
    QAction* m_searchCommandsEnd = nullptr; // the separator above the option

    // The rooms, made once the controls are.
    StatusLine m_statusLine{nullptr};
    CommandRunner m_runner;
    DatabaseSession m_session;
    HitsPresenter* m_presenter = nullptr;
    FollowController* m_followController = nullptr;
    ValueTableController* m_valueTable = nullptr;
    TreeOrderSeams m_treeOrderSeams;
};
