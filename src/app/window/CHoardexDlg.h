// The main window: the whole user interface, and the owner of all data.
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

#include "app/widgets/CLoreView.h"
#include "db/DatabaseLoader.h"
#include "db/ObjectStore.h"

namespace hoardex {
class MatchMarker;
struct Recovery;
struct SearchOutcome;
} // namespace hoardex

class CLoreView;
class QAction;
class QMenu;
class IPrompts;
class Profile;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class CItemTreeModel;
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

    bool LoadDatabase(QString path);
    void FillTree();
    QString FormatLore(std::string line) const;

    void OnFileOpen();
    // What «Открыть» does once a file is chosen: `path` becomes the file in use and is loaded.
    void OpenDatabaseFile(const QString& path);
    void OnTreeSelChanged(const QModelIndex& current);
    void OnSearch();
    void OnFilterByValues();
    void OnAddObjects();
    // «Импорт...»: a lore file in UTF-8, KOI8-R or code page 1251, its object lines added as lines.
    void OnImport();
    // «Сравнить с выбранным ранее» on the object at `clicked` in the tree.
    void OnCompareWithEarlier(const QModelIndex& clicked);
    void OnSetDefaultDb();
    // The default database's path in its label, cut in the middle where it is too long, whole as the tooltip.
    void ShowDefaultDb();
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

    // Shows objects as hits, in the order given, as the search shows its own: each display text
    // followed by an empty line, F3 and Shift+F3 stepping through them in this order, the tree
    // counting them per type and marking them in bold, and Alt+Left bringing them back after an
    // object has been selected. The status line reads `status`. `marker` marks its matches in each
    // hit as the hit is drawn; without one nothing is marked. m_found is the caller's to set: this
    // neither reads nor changes it. The views must stay valid while the hits can be shown again,
    // as views of the store's lines and names do.
    void showHits(std::span<const hoardex::ObjectEntry> hits, const QString& status,
                  std::shared_ptr<hoardex::MatchMarker> marker = nullptr);
    // The pane's text of hits in the order given and where each starts: the slow part of showHits, which
    // touches no widget, so long work makes it on its worker thread.
    struct PreparedHits {
        CLoreView::TextLayout layout;
        std::vector<int> starts;
        std::vector<hoardex::ObjectEntry> hits;
    };
    // `advances`: the pane's advanceTable(), taken on the window's thread.
    static PreparedHits prepareHits(std::span<const hoardex::ObjectEntry> hits, const std::vector<float>* advances);
    void showHits(PreparedHits prepared, const QString& status, std::shared_ptr<hoardex::MatchMarker> marker = nullptr);

    // Whether «Без учёта регистра» is checked; saved in the profile.
    bool caseless() const { return m_bCaseless; }
    // Tests make the loader's limits small through this, so that small files reach the paths of large ones.
    void setLoaderSeams(const hoardex::DatabaseLoader::Seams& seams) { m_loaderSeams = seams; }

    // The data, read by tests and benchmarks.
    const hoardex::ObjectStore& store() const { return m_store; }
    const hoardex::ObjectMap& found() const { return m_found; }
    const QString& dbPath() const { return m_strDbPath; }
    const QString& defaultDb() const { return m_strDefaultDb; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void buildControls();
    void buildMenu();
    void buildSearchMenu();
    // What the pane shows of a search, or of showHits, for Alt+Left to bring back.
    struct ShownHits {
        CLoreView::TextLayout layout;
        std::vector<int> starts;
        std::vector<hoardex::ObjectEntry> hits;
        std::shared_ptr<hoardex::MatchMarker> marker;
        QString status;
        int topLine = 0;
        bool onShow = false;
    };
    // `layout` is the outcome's text as the pane shows it.
    void showSearchHits(const hoardex::SearchOutcome& outcome, CLoreView::TextLayout layout,
                        std::string_view searchText);
    // Into the pane, and counted in the tree: from hitMap when it holds the same hits, else from shown's.
    void presentHits(std::shared_ptr<ShownHits> shown, const hoardex::ObjectMap* hitMap);
    void markTree(const ShownHits& shown, const hoardex::ObjectMap* hitMap);
    // Copies between the check box and m_bSearchInFound: into the member when saving, else into the control.
    void DoDataExchange(bool saveAndValidate);
    void setStatus(const QString& text);
    // The text as code page 1251 bytes; otherwise the "Внимание" box with `message`, whose %1 names
    // the first character the code page lacks, and nothing.
    std::optional<std::string> encodeOrRefuse(const QString& text, const QString& message);
    // The "PCRE Error" box for a pattern that did not compile.
    void reportCompileFailure(int offset, const std::string& pcreText);
    void pause(int milliseconds);
    // The box about an add that a crash had interrupted, when there was one beside `path`.
    void reportRecovery(const hoardex::Recovery& recovery, const QString& path);
    // Adds folded lines to the file in use, asking first what to do with names already held; false
    // when nothing was written and the user's text is to be offered again.
    bool addFolded(const std::string& folded);
    // After a load found no objects: the status line says so when the file holds some in another encoding.
    void hintOtherEncoding(const QString& path);
    // The tree's context menu with «Сравнить с выбранным ранее».
    void buildCompareMenu();
    // The box for work that ran out of memory, after which everything is as it was.
    void reportOutOfMemory();
    // Runs a handler so that memory running out ends in that box, never in an exception through Qt.
    void runHandler(const std::function<void()>& handler);

    // How a load ended; only a failure to read is reported as such.
    enum class LoadEnd { Loaded, Failed, Cancelled, OutOfMemory };
    LoadEnd loadDatabase(const QString& path);
    // The display text of one object line into the pane; a very long line is formatted off the window's thread.
    void showObjectText(std::string_view line);

    IPrompts& m_prompts;
    const Profile& m_profile;

    QIcon m_hIcon;
    hoardex::ObjectStore m_store; // holds m_byType and m_allObjects
    hoardex::ObjectMap m_found;
    QString m_strDbPath;
    bool m_bSearchInFound = false;
    // The last conditions of «Отбор по значениям...» and its check box, shown again the next time.
    QString m_strConditions;
    bool m_bFilterInFound = false;
    QLabel* m_status = nullptr;
    QTreeView* m_tree = nullptr;
    CItemTreeModel* m_treeModel = nullptr; // the tree's rows, from a snapshot of m_store
    CLoreView* m_editText = nullptr;
    QLineEdit* m_editSearch = nullptr;
    QString m_strDefaultDb;
    QLabel* m_defaultDbLabel = nullptr;

    QCheckBox* m_checkSearchInFound = nullptr;
    QPushButton* m_buttonSearch = nullptr;
    QPushButton* m_buttonOpen = nullptr;
    QPushButton* m_buttonExit = nullptr;
    QPushButton* m_buttonDefaultDb = nullptr;
    QMenuBar* m_menuBar = nullptr;

    QMenu* m_searchMenu = nullptr;
    QAction* m_actionCaseless = nullptr;
    QAction* m_searchCommandsEnd = nullptr; // the separator above the option
    bool m_bCaseless = false;
    std::shared_ptr<ShownHits> m_lastHits;
    std::optional<hoardex::DatabaseLoader::Seams> m_loaderSeams;
    // The object shown in the pane from the tree, and the one before it, for «Сравнить с выбранным ранее».
    std::string m_strCurrentObject;
    std::string m_strEarlierObject;
};
