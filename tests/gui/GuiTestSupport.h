// What the window tests share: scripted answers to the modal questions, a private profile, fixtures.
#pragma once

#include "app/dialogs/Prompts.h"
#include "app/session/Profile.h"
#include "app/window/CHoardexDlg.h"
#include "support/PrintTree.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

class CLoreView;
class QLabel;
class QLineEdit;
class QCheckBox;
class QAbstractItemModel;
class QModelIndex;
class QTreeView;

// Answers the window's questions from a script and records what was asked.
class ScriptedPrompts : public IPrompts {
public:
    struct Message {
        QString text;
        QString caption;
        Icon icon;
    };
    void messageBox(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    std::optional<QString> openFileName(QWidget* owner, const QString& initialName,
                                        const QStringList& filters) override;
    std::optional<QString> openFileNameTitled(QWidget* owner, const QString& title, const QString& initialName,
                                              const QStringList& filters) override;
    std::optional<QString> addObjectsText(QWidget* owner, const QString& text) override;
    std::optional<ValueFilterRequest> valueFilter(QWidget* owner, const ValueFilterRequest& shown) override;
    std::optional<bool> splitUnseparated(QWidget* owner, int count, const QString& objectStart) override;
    std::optional<hoardex::AddChoice> knownNames(QWidget* owner,
                                                 const std::vector<hoardex::PastedLine>& lines) override;
    std::optional<hoardex::TextEncoding> importEncoding(QWidget* owner, const QString& file, const std::string& bytes,
                                                        hoardex::TextEncoding detected) override;
    std::optional<CsvTarget> saveCsvFile(QWidget* owner, const QString& initialName, bool comma) override;
    bool replaceExisting(QWidget* owner, const QString& file) override;
    bool switchShape(QWidget* owner, const QString& file, int fitting, int lines, const QString& otherShape) override;
    void pause(int milliseconds) override;

    // Answers to «Сохранить как CSV...» in turn (none left cancels), and the separator each dialog offered first.
    QList<CsvTarget> csvAnswers;
    QList<bool> csvOfferedComma;
    // Answers to «Заменить его?» in turn (none left: «Заменить»), and the files asked about.
    QList<bool> replaceAnswers;
    QStringList replaceAsked;
    // Answers in turn; a null QString (or none left) cancels.
    QStringList fileAnswers;
    QStringList addAnswers;
    QList<Message> messages;
    QStringList fileDialogs;      // "initialName|filter;filter" of each open-file dialog shown
    QStringList fileDialogTitles; // the title of each, empty for none
    QStringList addDialogTexts;
    // Answers to «Отбор по значениям...» in turn (none left cancels), and what each dialog showed.
    QList<ValueFilterRequest> filterAnswers;
    QList<ValueFilterRequest> filterDialogsShown;
    // Answers to the question about objects pasted without "---" (none left: «Как есть»), and the counts asked.
    QList<std::optional<bool>> splitAnswers;
    QList<int> splitAsked;
    QStringList splitStarts; // the object start each question named
    // Answers to the known-names dialog in turn (none left: «Добавить все»; nothing: «Отмена»), and the
    // names of each dialog shown.
    QList<std::optional<hoardex::AddChoice>> knownNamesAnswers;
    QList<QStringList> knownNamesShown;
    // Answers to the import's encoding in turn (none left: the one detected), and each one detected.
    QList<std::optional<hoardex::TextEncoding>> encodingAnswers;
    QList<hoardex::TextEncoding> encodingsDetected;
    // Answers to the offer of the other game shape in turn (none left: no), and "fitting/lines shape" of each.
    QList<bool> shapeAnswers;
    QStringList shapeOffers;
    QList<int> pauses;
    // Status texts seen at each pause, so a test sees what the user saw while the window was blocked.
    QStringList statusAtPause;
    class QLabel* status = nullptr;
};

// Points the per-user profile at a private folder for the life of the object.
class TemporaryProfile {
public:
    TemporaryProfile();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Whether the test runs under Wine, whose system calls stand in for Windows' but do not always act alike.
bool underWine();

// Writes UTF-8 text to a file as code page 1251; returns the file's path.
QString writeCp1251File(const QString& path, const QString& utf8Text);
QByteArray toCp1251(const QString& text);
// The file's bytes, or "<unreadable>".
QByteArray readAll(const QString& path);
using testtext::printTree;

// The real main window, shown offscreen, with a private profile, scripted answers and a scratch folder.
struct TestWindow {
    TemporaryProfile profileDir;
    ScriptedPrompts prompts;
    Profile profile{QStringLiteral("HoardexTest")};
    CHoardexDlg dialog{prompts, profile};
    QTemporaryDir dir;

    TestWindow();
    // The control of that object name; the test stops when there is none.
    template <class T> T* get(const char* name) {
        T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    // Opens the file through the Open command, as if the user had chosen it.
    void open(const QString& path);
    // Writes the text as a code page 1251 file in the scratch folder and opens it.
    void openText(const QString& utf8Text, const QString& fileName = QStringLiteral("db.txt"));

    QTreeView* tree();
    // The root of that type's label, or that name under it; the test stops when there is none.
    QModelIndex item(const QString& type, const QString& name = QString());
    QLineEdit* field();
    QCheckBox* check();
    QString pane();
    QString status();
    QString treeText();
};
