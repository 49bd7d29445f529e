// The database session: the store, the file in use and the hits, and the loads, adds and replaces that
// change them. It shows no widget of the window; it tells the user through the status line and the prompts.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/DatabaseLoader.h"
#include "db/GameShape.h"
#include "db/ObjectStore.h"
#include "filter/ValueFilter.h"
#include "search/Search.h"

namespace hoardex {
struct PastedLine;
struct Recovery;
struct WorkControl;
} // namespace hoardex

class CommandRunner;
class IPrompts;
class StatusLine;

class DatabaseSession : public QObject {
    Q_OBJECT
public:
    DatabaseSession(IPrompts& prompts, CommandRunner& runner, StatusLine& status);

    const hoardex::ObjectStore& store() const { return m_store; }
    const hoardex::ObjectMap& found() const { return m_found; }
    // Puts in new hits and shows them through `show`, the step that still allocates. When it runs out of memory
    // the hits before come back, the status line reads `statusBefore` again, the out-of-memory box says so, and
    // the answer is false. Every command that replaces the hits goes through here.
    bool replaceFound(hoardex::ObjectMap found, const QString& statusBefore, const std::function<void()>& show);
    const QString& dbPath() const { return m_strDbPath; }
    // Every file loaded since the start, which a save never replaces.
    const QStringList& loadedFiles() const { return m_loadedFiles; }
    void setDbPath(const QString& path) { m_strDbPath = path; }
    // Whether a file is in use; otherwise the box that asks for one.
    bool requireOpenFile();
    // Tests make the loader's limits small through this, so that small files reach the paths of large ones.
    void setLoaderSeams(const hoardex::DatabaseLoader::Seams& seams) { m_loaderSeams = seams; }

    // How a load ended; only a failure to read is reported as such.
    // Changed: the file changed while it was read, twice; the store is as before.
    enum class LoadEnd { Loaded, Failed, Cancelled, OutOfMemory, Changed };
    struct Loaded {
        LoadEnd end = LoadEnd::Failed;
        int count = 0;             // object lines read
        std::uint64_t skipped = 0; // lines too long to take
    };
    // Loads `path` into the store with its status lines, pauses and progress; the boxes that come after
    // the tree is filled are reportLoaded's.
    Loaded load(const QString& path);
    // Why the last load that failed could not read its file, in the user's words.
    const QString& loadFailure() const { return m_loadFailure; }
    void reportLoaded(const Loaded& loaded);
    // The display text of an object line, as the pane shows it.
    QString formatLore(std::string line) const;

    // The game shape every command reads the lines in: the one chosen for the file last loaded (each load asks
    // `shapeOf` for its file's), the default where none was chosen.
    const hoardex::GameShape& shape() const { return hoardex::gameShape(m_shape); }
    void setShapeOf(std::function<hoardex::GameShapeId(const QString& path)> shapeOf) {
        m_shapeOf = std::move(shapeOf);
    }
    struct ShapeFit {
        int lines = 0;   // non-empty lines looked at, from the file's start
        int fitting = 0; // of them, object lines of `shape`
    };
    // How many of the first lines of `path` are object lines of `shape`; a file that cannot be read fits none.
    static ShapeFit fitOf(const QString& path, const hoardex::GameShape& shape);

    // Adds folded lines to the file in use, asking first what to do with names already held. `written`
    // is false when nothing was written and the user's text is to be offered again; the file is to be
    // loaded again after a write, and `firstReplaced` is the first line replaced, if any, to show.
    struct Added {
        bool written = false;
        std::optional<std::string> firstReplaced;
        int allHeld = 0; // nothing to write: the file holds all of these pasted objects already
    };
    Added addFolded(const std::string& folded);
    // Appends the lines of items found in a client's log to `path`, the file in use or the default database,
    // under the add's lock, disk space and side file, leaving out those any line of the file holds already with
    // the same text (read under the lock: another Hoardex, an earlier run). How many were written; nothing,
    // with the status line or a box saying why, when the file could not be written. The file is to be
    // loaded again after a write.
    std::optional<std::size_t> appendCaptured(const QString& path, const std::vector<hoardex::PastedLine>& lines);
    // «Заменить старые» of «Новые предметы»: the lines replace those of their names in `path` as the add's
    // replace does (the file before kept as .bak), and the store takes them; false, with a box, when not.
    bool replaceCaptured(const QString& path, const std::vector<hoardex::PastedLine>& lines);
    // The object lines of a lore file in another encoding, as the user confirms it; nothing after a box.
    std::optional<std::string> importLines(const QString& path);

    // The search and the value filter over the store or the hits; the hits stay as they are.
    hoardex::SearchOutcome search(std::string_view text, bool inFound, const hoardex::SearchOptions& options,
                                  const hoardex::WorkControl* control) const;
    hoardex::FilterOutcome filter(const std::vector<hoardex::ValueCondition>& conditions, bool inFound,
                                  const hoardex::WorkControl* control) const;

    // The "PCRE Error" box for a pattern that did not compile.
    void reportCompileFailure(int offset, const std::string& pcreText);

signals:
    // A load ended with the store read again (or, when it failed, as it was); not after a cancel, which took
    // nothing into the store. The tree is filled from here, before the load's last boxes.
    void databaseLoaded();

private:
    // The box about an add that a crash had interrupted, when there was one beside `path`.
    void reportRecovery(const hoardex::Recovery& recovery, const QString& path);
    // After a load found no objects: the status line says so when the file holds some in another encoding.
    void hintOtherEncoding(const QString& path);
    bool replaceHeld(const std::vector<hoardex::PastedLine>& lines);
    bool appendNew(const std::string& folded);
    // `text` names the file with %1 and the reason with %2; always false.
    bool refuseAdd(const QString& text, const std::string& reason = {});

    IPrompts& m_prompts;
    CommandRunner& m_runner;
    StatusLine& m_status;
    hoardex::ObjectStore m_store; // holds m_byType and m_allObjects
    hoardex::ObjectMap m_found;
    QString m_strDbPath;
    QStringList m_loadedFiles;
    QString m_loadFailure;
    std::optional<hoardex::DatabaseLoader::Seams> m_loaderSeams;
    hoardex::GameShapeId m_shape = hoardex::GameShapeId::First;
    std::function<hoardex::GameShapeId(const QString&)> m_shapeOf;
};
