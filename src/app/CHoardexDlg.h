// The main window: the whole user interface, and the owner of all data.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <optional>
#include <string>

#include "db/ObjectStore.h"

class CLoreView;
class IPrompts;
class Profile;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CHoardexDlg : public QDialog {
    Q_OBJECT
public:
    CHoardexDlg(IPrompts& prompts, const Profile& profile, QWidget* parent = nullptr);
    ~CHoardexDlg() override;

    // Runs the start-up steps that need the window: icons, the About entry, the default database.
    void OnInitDialog();

    bool LoadDatabase(QString path);
    void FillTree();
    QString FormatLore(std::string line) const;

    void OnFileOpen();
    void OnTreeSelChanged(QTreeWidgetItem* current);
    void OnSearch();
    void OnAddObjects();
    void OnSetDefaultDb();
    void OnAbout();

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
    // Copies between the check box and m_bSearchInFound: into the member when saving, else into the control.
    void DoDataExchange(bool saveAndValidate);
    void setStatus(const QString& text);
    // The text as code page 1251 bytes; otherwise the "Внимание" box with `message`, whose %1 names
    // the first character the code page lacks, and nothing.
    std::optional<std::string> encodeOrRefuse(const QString& text, const QString& message);
    // The "PCRE Error" box for a pattern that did not compile.
    void reportCompileFailure(int offset, const std::string& pcreText);
    void pause(int milliseconds);

    IPrompts& m_prompts;
    const Profile& m_profile;

    QIcon m_hIcon;
    hoardex::ObjectStore m_store; // holds m_byType and m_allObjects
    hoardex::ObjectMap m_found;
    QString m_strDbPath;
    bool m_bSearchInFound = false;
    QLabel* m_status = nullptr;
    QTreeWidget* m_tree = nullptr;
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
};
