// The modal questions and the pause, behind one small interface, so tests can answer them.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "db/KnownNames.h"
#include "db/TextEncoding.h"

class QWidget;

class IPrompts {
public:
    enum class Icon { Warning, Error, Exclamation };

    virtual ~IPrompts() = default;
    virtual void messageBox(QWidget* owner, const QString& text, const QString& caption, Icon icon) = 0;
    // The chosen file's full path, or nothing on cancel. Names of files that do not exist yet are accepted.
    virtual std::optional<QString> openFileName(QWidget* owner, const QString& initialName,
                                                const QStringList& filters) = 0;
    // The same under a title of the program's own; a prompter without titles answers as openFileName.
    virtual std::optional<QString> openFileNameTitled(QWidget* owner, const QString& title, const QString& initialName,
                                                      const QStringList& filters) {
        (void)title;
        return openFileName(owner, initialName, filters);
    }
    // Shows the add dialog holding the text; the confirmed text, or nothing on cancel.
    virtual std::optional<QString> addObjectsText(QWidget* owner, const QString& text) = 0;
    // Shows the dialog of «Отбор по значениям...» holding the conditions and the check box; the confirmed
    // pair, or nothing on cancel (which is all a prompter without that dialog can answer).
    struct ValueFilterRequest {
        QString conditions;
        bool inFound = false;
    };
    virtual std::optional<ValueFilterRequest> valueFilter(QWidget* owner, const ValueFilterRequest& shown);
    // When pasted names are already held: the dialog that lists them, with «Добавить все», «Без
    // повторов», «Заменить старые»; nothing for «Отмена». The real dialog unless a prompter answers.
    virtual std::optional<hoardex::AddChoice> knownNames(QWidget* owner, const std::vector<hoardex::PastedLine>& lines);
    // The encoding to import `bytes` of `file` in, shown with `detected` chosen; nothing on cancel.
    virtual std::optional<hoardex::TextEncoding>
    importEncoding(QWidget* owner, const QString& file, const std::string& bytes, hoardex::TextEncoding detected);
    // Pasted objects without "---" between them, `count` of them at the base's `objectStart` («Объект '»):
    // «Разделить» (true), «Как есть» (false, the text as pasted), or nothing for «Отмена». A prompter without that
    // box answers «Как есть».
    virtual std::optional<bool> splitUnseparated(QWidget* owner, int count, const QString& objectStart);
    // The encoding of a client's log, in the import's dialog under the log's own captions. A prompter without
    // it answers as it answers importEncoding.
    virtual std::optional<hoardex::TextEncoding> logEncoding(QWidget* owner, const QString& file,
                                                             const std::string& bytes, hoardex::TextEncoding detected);
    // «Следить за журналом...»: read the chosen log from its start (true) or only what is appended from now on
    // (false); nothing for «Отмена». A prompter without that box answers «С конца».
    virtual std::optional<bool> followLogFromStart(QWidget* owner, const QString& log);
    // An opened file gave no objects, and `fitting` of its first `lines` lines are objects of the other game
    // shape, named `otherShape`: true to read the file in that shape. A prompter without that box answers no.
    virtual bool switchShape(QWidget* owner, const QString& file, int fitting, int lines, const QString& otherShape);
    // Where to save the values table as CSV and with which separator, offered with `comma` chosen; nothing on
    // cancel (which is all a prompter without that dialog can answer).
    struct CsvTarget {
        QString path;
        bool comma = false; // ',' with decimal points; otherwise ';' with decimal commas
    };
    virtual std::optional<CsvTarget> saveCsvFile(QWidget* owner, const QString& initialName, bool comma);
    // A file stands where a save would go: «Заменить» (true) or «Отмена». A prompter without that box answers
    // «Заменить».
    virtual bool replaceExisting(QWidget* owner, const QString& file);
    // Called only inside long work (LongWork), which blocks the window's input meanwhile.
    virtual void pause(int milliseconds) = 0;
};

// The real dialogs and the real pause.
class RealPrompts : public IPrompts {
public:
    void messageBox(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    std::optional<QString> openFileName(QWidget* owner, const QString& initialName,
                                        const QStringList& filters) override;
    std::optional<QString> openFileNameTitled(QWidget* owner, const QString& title, const QString& initialName,
                                              const QStringList& filters) override;
    std::optional<QString> addObjectsText(QWidget* owner, const QString& text) override;
    std::optional<ValueFilterRequest> valueFilter(QWidget* owner, const ValueFilterRequest& shown) override;
    std::optional<bool> splitUnseparated(QWidget* owner, int count, const QString& objectStart) override;
    std::optional<bool> followLogFromStart(QWidget* owner, const QString& log) override;
    bool switchShape(QWidget* owner, const QString& file, int fitting, int lines, const QString& otherShape) override;
    std::optional<hoardex::TextEncoding> logEncoding(QWidget* owner, const QString& file, const std::string& bytes,
                                                     hoardex::TextEncoding detected) override;
    std::optional<CsvTarget> saveCsvFile(QWidget* owner, const QString& initialName, bool comma) override;
    bool replaceExisting(QWidget* owner, const QString& file) override;
    void pause(int milliseconds) override;
};
