// «Следить за журналом...»: the items the game identifies, taken from the client's log as the player
// plays, added at once or listed in «Новые предметы», and never added twice across a restart.
#include "app/follow/FollowController.h"

#include "app/dialogs/CNewItemsDlg.h"
#include "app/dialogs/Prompts.h"
#include "app/follow/LogFollow.h"
#include "app/session/DatabaseSession.h"
#include "app/session/Profile.h"
#include "app/text/Cp1251.h"
#include "app/text/FileNames.h"
#include "app/text/ImportCounts.h"
#include "app/text/SystemReason.h"
#include "app/widgets/StatusLine.h"
#include "app/work/CommandRunner.h"
#include "app/work/LongWork.h"
#include "capture/LogImport.h"
#include "db/TextEncoding.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>

namespace {

const QString kFollowLog = QStringLiteral("FollowLog");
const QString kAutoAdd = QStringLiteral("FollowAutoAdd");
const QString kEncoding = QStringLiteral("FollowLogEncoding");
const QString kPosition = QStringLiteral("FollowLogPosition");
const QString kPrompt = QStringLiteral("FollowLogPrompt");
const QString kTimeStamp = QStringLiteral("FollowLogTimeStamp");
const QString kForm = QStringLiteral("FollowLogForm"); // "text" or "html"; none: told from the log's start

// Enough of a log to tell its encoding.
constexpr qint64 kDetectBytes = 4 * 1024 * 1024;
// A read longer than this runs as long work, with its progress and «Отмена».
constexpr std::uint64_t kLongReadBytes = 16u << 20;
// How soon blocks that found the window busy are tried again.
constexpr int kRetryMs = 250;

constexpr hoardex::TextEncoding kEncodings[] = {hoardex::TextEncoding::Utf8, hoardex::TextEncoding::Koi8r,
                                                hoardex::TextEncoding::Cp1251};

// Reads back the name OnFollowLog wrote to the profile, ignoring case. An empty or unknown name
// gives nothing, and startAtStart then detects the encoding from the log itself.
std::optional<hoardex::TextEncoding> encodingNamed(const QString& name) {
    for (const hoardex::TextEncoding encoding : kEncodings)
        if (name.compare(QLatin1String(hoardex::encodingName(encoding)), Qt::CaseInsensitive) == 0)
            return encoding;
    return std::nullopt;
}

// A log that can't be opened gives empty bytes, not an error, so a log that is missing at startup
// still gets as far as being waited for.
QByteArray logStart(const QString& log) {
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? file.read(kDetectBytes) : QByteArray();
}

// The patterns as the profile has them, or the usual ones where it has none.
hoardex::LogPatterns patternsOf(const Profile& profile, const hoardex::CaptureShape& shape) {
    hoardex::LogPatterns patterns = hoardex::defaultLogPatterns(shape);
    const auto pattern = [&](const QString& entry, std::string& into) {
        if (!profile.hasOption(entry))
            return;
        if (const std::optional<std::string> bytes = cp1251::encode(profile.readOption(entry).toString()))
            into = *bytes;
    };
    pattern(kPrompt, patterns.prompt);
    pattern(kTimeStamp, patterns.timeStamp);
    return patterns;
}

// Sets a flag for its own life, and clears it also when what it guards throws.
class FlagWhile {
public:
    explicit FlagWhile(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagWhile() { m_flag = false; }
    FlagWhile(const FlagWhile&) = delete;
    FlagWhile& operator=(const FlagWhile&) = delete;

private:
    bool& m_flag;
};

} // namespace

FollowController::FollowController(const ControllerContext& context)
    : QObject(&context.window), m_window(context.window), m_prompts(context.prompts), m_profile(context.profile),
      m_runner(context.runner), m_session(context.session), m_statusLine(context.statusLine),
      m_logFollow(new LogFollow(this)) {
    connect(m_logFollow, &LogFollow::blocksFound, this, [this] { m_runner.runCommand([this] { takeCaptured(); }); });
    connect(m_logFollow, &LogFollow::missingChanged, this, [this](bool missing) {
        if (missing)
            m_statusLine.show(
                QStringLiteral("Журнал %1 не найден; слежение ждёт, пока он появится").arg(m_logFollow->log()));
    });
}

void FollowController::buildMenu(QMenu* file) {
    file->addSeparator();
    m_actionFollow = file->addAction(QStringLiteral("Следить за журналом..."), this,
                                     [this] { m_runner.runCommand([this] { OnFollowLog(); }); });
    m_actionFollow->setObjectName(QStringLiteral("actionFollowLog"));
    m_actionFollow->setCheckable(true);
    m_actionFollow->setStatusTip(QStringLiteral("Добавлять предметы, опознанные в игре, из журнала клиента"));
    m_actionFollowAutoAdd = file->addAction(QStringLiteral("Добавлять новые сразу"));
    m_actionFollowAutoAdd->setObjectName(QStringLiteral("actionFollowAutoAdd"));
    m_actionFollowAutoAdd->setCheckable(true);
    m_actionFollowAutoAdd->setChecked(m_profile.readOption(kAutoAdd, false).toBool());
    connect(m_actionFollowAutoAdd, &QAction::toggled, this, [this](bool on) {
        m_profile.writeOption(kAutoAdd, on);
        if (on)
            m_runner.runCommand([this] { takeCaptured(); });
    });
    QAction* list = file->addAction(QStringLiteral("Новые предметы"), this, [this] { OnShowNewItems(); });
    list->setObjectName(QStringLiteral("actionNewItems"));
    QAction* import = file->addAction(QStringLiteral("Импорт из журнала..."), this,
                                      [this] { m_runner.runCommand([this] { OnImportLog(); }); });
    import->setObjectName(QStringLiteral("actionImportLog"));
    import->setStatusTip(QStringLiteral("Добавить предметы, опознанные в старом журнале клиента, все сразу"));
}

void FollowController::OnImportLog() {
    const QString target = addTarget();
    if (target.isEmpty()) {
        m_prompts.messageBox(&m_window, QStringLiteral("Откройте файл с базой вещей"), QStringLiteral("Внимание"),
                             IPrompts::Icon::Exclamation);
        return;
    }
    const std::optional<ChosenLog> log = chooseLog(QStringLiteral("Импорт из журнала"));
    if (!log)
        return;
    const QString& chosen = log->path;
    hoardex::ImportOptions options;
    options.encoding = log->encoding;
    options.shape = m_session.shape().id;
    options.patterns = patternsOf(m_profile, hoardex::captureShape(options.shape));
    const FlagWhile adding(m_addingCaptured);
    const auto imported = m_runner.runStep(
        QStringLiteral("Импорт из журнала: %1...").arg(chosen), [&](const hoardex::WorkControl& control) {
            return hoardex::importLog(toFsPath(chosen), toFsPath(target), options, &control);
        });
    if (!imported.result) {
        m_runner.reportOutOfMemory();
        return;
    }
    hoardex::ImportOutcome outcome = *imported.result;
    const QString reason = systemReason(outcome.reason);
    switch (outcome.status) {
    case hoardex::ImportOutcome::Status::Cancelled:
        m_statusLine.show(QStringLiteral("Импорт из журнала прерван; файл %1 не изменён").arg(target));
        return;
    case hoardex::ImportOutcome::Status::LogUnreadable:
        m_prompts.messageBox(&m_window, QStringLiteral("Не удалось прочитать журнал %1: %2.").arg(chosen, reason),
                             QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
        return;
    case hoardex::ImportOutcome::Status::DatabaseUnreadable:
        m_prompts.messageBox(
            &m_window,
            QStringLiteral("Не удалось прочитать или дописать файл %1: %2.\nФайл не изменён.").arg(target, reason),
            QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
        return;
    case hoardex::ImportOutcome::Status::Done:
        break;
    }
    if (outcome.counts.added > 0)
        m_session.reportLoaded(m_session.load(target));
    // Another text, cut or flagged: listed for a look, never added by the import.
    const bool listed = !outcome.listed.empty();
    for (hoardex::CapturedItem& item : outcome.listed)
        m_captured.push_back(std::move(item));
    resortCaptured();
    showCaptured();
    if (listed)
        showNewItems(true);
    m_statusLine.show(importCountsText(outcome.counts, false));
}

void FollowController::OnFollowLog() {
    if (m_logFollow->following()) {
        stopFollowing();
        m_profile.removeOption(kFollowLog);
        m_profile.removeOption(kPosition);
        m_statusLine.show(QStringLiteral("Слежение за журналом остановлено"));
        return;
    }
    m_actionFollow->setChecked(false); // checked only once following has started
    const std::optional<ChosenLog> log = chooseLog(QStringLiteral("Следить за журналом"));
    if (!log)
        return;
    const std::optional<bool> fromStart = m_prompts.followLogFromStart(&m_window, log->path);
    if (!fromStart)
        return;
    m_profile.writeOption(kFollowLog, log->path);
    m_profile.writeOption(kEncoding, QLatin1String(hoardex::encodingName(log->encoding)));
    m_profile.removeOption(kPosition);
    m_keptPosition.clear();
    startFollowing(log->path, log->encoding, *fromStart, nullptr);
}

std::optional<FollowController::ChosenLog> FollowController::chooseLog(const QString& title) {
    const std::optional<QString> chosen =
        m_prompts.openFileNameTitled(&m_window, title, QStringLiteral("*.log"),
                                     {QStringLiteral("Журналы (*.log *.txt *.htm *.html)"), russianAllFilesFilter()});
    if (!chosen)
        return std::nullopt;
    const QByteArray start = logStart(*chosen);
    const std::string bytes(start.constData(), static_cast<std::size_t>(start.size()));
    const std::optional<hoardex::TextEncoding> encoding =
        m_prompts.logEncoding(&m_window, *chosen, bytes, hoardex::detectLogEncoding(bytes));
    if (!encoding)
        return std::nullopt;
    return ChosenLog{*chosen, *encoding};
}

void FollowController::startAtStart() {
    const QString log = m_profile.readOption(kFollowLog).toString();
    if (log.isEmpty())
        return;
    hoardex::TextEncoding encoding = hoardex::TextEncoding::Cp1251;
    if (const auto named = encodingNamed(m_profile.readOption(kEncoding).toString())) {
        encoding = *named;
    } else {
        const QByteArray start = logStart(log);
        encoding =
            hoardex::detectLogEncoding(std::string_view(start.constData(), static_cast<std::size_t>(start.size())));
    }
    m_keptPosition = m_profile.readOption(kPosition).toString();
    const QByteArray kept = m_keptPosition.toLatin1();
    const std::optional<hoardex::LogPosition> saved =
        hoardex::parsePosition(std::string_view(kept.constData(), static_cast<std::size_t>(kept.size())));
    startFollowing(log, encoding, false, saved ? &*saved : nullptr);
}

bool FollowController::startFollowing(const QString& log, hoardex::TextEncoding encoding, bool fromStart,
                                      const hoardex::LogPosition* saved) {
    const auto start = fromStart ? hoardex::LogTail::Start::FromStart
                       : saved   ? hoardex::LogTail::Start::FromPosition
                                 : hoardex::LogTail::Start::FromEnd;
    const QByteArray head = logStart(log).left(64 * 1024);
    const std::optional<hoardex::LogForm> setForm =
        hoardex::logFormNamed(m_profile.readOption(kForm).toString().toStdString());
    const hoardex::LogForm form = setForm.value_or(
        hoardex::detectLogForm(std::string_view(head.constData(), static_cast<std::size_t>(head.size()))));
    const hoardex::CaptureShape& shape = hoardex::captureShape(m_session.shape().id);
    m_logFollow->start(log, encoding, form, patternsOf(m_profile, shape), start,
                       saved ? *saved : hoardex::LogPosition{}, shape);
    if (!m_logFollow->patternError().empty())
        m_prompts.messageBox(&m_window,
                             QStringLiteral("Шаблон журнала в настройках (%1) не годится: %2. Он ничего не находит.")
                                 .arg(QStringLiteral("%1, %2").arg(kPrompt, kTimeStamp),
                                      QString::fromLocal8Bit(m_logFollow->patternError().c_str())),
                             QStringLiteral("Внимание"), IPrompts::Icon::Exclamation);
    const qint64 size = QFileInfo(log).size();
    const std::uint64_t from = saved ? saved->offset : 0;
    if (start != hoardex::LogTail::Start::FromEnd && size > 0 &&
        static_cast<std::uint64_t>(size) > from + kLongReadBytes && !readBacklog(log))
        return false;
    m_actionFollow->setChecked(true);
    m_statusLine.show(QStringLiteral("Слежение за журналом %1 (%2)")
                          .arg(log, QLatin1String(hoardex::encodingName(m_logFollow->encoding()))));
    m_logFollow->poll();
    takeCaptured();
    keepPosition();
    return true;
}

bool FollowController::readBacklog(const QString& log) {
    m_logFollow->setBlocked(true);
    const auto read =
        m_runner.runStep(QStringLiteral("Чтение журнала: %1...").arg(log),
                         [this](const hoardex::WorkControl& control) { return m_logFollow->readAvailable(&control); });
    m_logFollow->setBlocked(false);
    if (!read.result || !*read.result || read.cancelled) {
        // «Отмена» stops following, now and at the next start.
        stopFollowing();
        m_profile.removeOption(kFollowLog);
        m_profile.removeOption(kPosition);
        if (read.outOfMemory())
            m_runner.reportOutOfMemory();
        m_statusLine.show(QStringLiteral("Чтение журнала прервано; слежение не начато"));
        return false;
    }
    return true;
}

void FollowController::stopFollowing() {
    keepPosition();
    m_logFollow->stop();
    m_actionFollow->setChecked(false);
}

bool FollowController::idle() const {
    if (LongWork::anyRunning() || m_addingCaptured || QApplication::activePopupWidget())
        return false;
    const QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == &m_window;
}

QString FollowController::addTarget() const {
    return m_session.dbPath().isEmpty() ? m_loadedDefaultDb : m_session.dbPath();
}

void FollowController::takeCaptured() {
    if (!m_logFollow->hasBlocks())
        return;
    // Nothing reads or changes the store while a dialog or long work may be reading it.
    if (!idle()) {
        if (!m_captureRetry) {
            QTimer::singleShot(kRetryMs, this, [this] {
                m_captureRetry = false;
                m_runner.runCommand([this] { takeCaptured(); });
            });
            m_captureRetry = true; // only once the retry is set: a throw above leaves the next take free to set it
        }
        return;
    }
    const QString target = addTarget();
    std::vector<hoardex::LogBlock> blocks = m_logFollow->takeBlocks();
    // A block shown after a quiet spell gives way to what the log holds of it now: the same block, longer or
    // ended by its text.
    std::erase_if(m_captured, [&](const hoardex::CapturedItem& held) {
        return held.block.quiet && !held.imported &&
               std::any_of(blocks.begin(), blocks.end(),
                           [&](const hoardex::LogBlock& block) { return block.start == held.block.start; });
    });
    std::vector<hoardex::CapturedItem> items =
        hoardex::sortCaptured(std::move(blocks), m_session.store(), toFsPath(target), m_captured, m_session.shape());
    if (!target.isEmpty())
        hoardex::sameAsLaterLines(items, toFsPath(target), m_session.shape());
    const bool atOnce = m_actionFollowAutoAdd->isChecked() && !target.isEmpty();
    std::vector<hoardex::CapturedItem> add;
    bool listed = listTaken(items, atOnce, add);
    if (!add.empty() && !addCaptured(add, target)) {
        for (hoardex::CapturedItem& item : add)
            m_captured.push_back(std::move(item));
        listed = true;
    }
    if (!add.empty())
        resortCaptured();
    showCaptured();
    if (listed)
        showNewItems(false);
    keepPosition();
}

// Splits the sorted items: those to add at once go into `add`, those worth listing into
// m_captured, and the rest are dropped. Items are moved out, so the caller must not use them
// afterwards. True when the list grew.
bool FollowController::listTaken(std::vector<hoardex::CapturedItem>& items, bool atOnce,
                                 std::vector<hoardex::CapturedItem>& add) {
    bool listed = false;
    for (hoardex::CapturedItem& item : items) {
        if (atOnce && hoardex::addsAtOnce(item)) {
            add.push_back(std::move(item));
            continue;
        }
        if (!hoardex::worthListing(item))
            continue;
        // The same block read again after a restart or a rotation is listed once.
        const bool known = std::any_of(m_captured.begin(), m_captured.end(), [&](const hoardex::CapturedItem& held) {
            return held.block.line == item.block.line;
        });
        if (!known) {
            m_captured.push_back(std::move(item));
            listed = true;
        }
    }
    return listed;
}

bool FollowController::addCaptured(const std::vector<hoardex::CapturedItem>& items, const QString& target) {
    if (target.isEmpty() || items.empty())
        return false;
    std::vector<hoardex::PastedLine> lines;
    lines.reserve(items.size());
    for (const hoardex::CapturedItem& item : items)
        lines.push_back(item.sorted);
    // Cleared however the add ends: left set, it would keep every later take waiting for an idle window.
    const FlagWhile adding(m_addingCaptured);
    const std::optional<std::size_t> added = m_session.appendCaptured(target, lines);
    if (!added)
        return false;
    if (*added > 0)
        m_session.reportLoaded(m_session.load(target));
    m_statusLine.show(QStringLiteral("Добавлено %1").arg(*added));
    return true;
}

bool FollowController::replaceCaptured(const std::vector<hoardex::CapturedItem>& items, const QString& target) {
    std::vector<hoardex::PastedLine> lines;
    lines.reserve(items.size());
    for (const hoardex::CapturedItem& item : items)
        lines.push_back(item.sorted);
    const FlagWhile adding(m_addingCaptured);
    if (!m_session.replaceCaptured(target, lines))
        return false;
    m_statusLine.show(QStringLiteral("Заменено %1").arg(lines.size()));
    return true;
}

// After an add, or another file in use: what still waits, sorted again against what the store holds now. The
// waiting items are replaced only once the new ones are made, so running out of memory loses none of them.
void FollowController::resortCaptured() {
    std::vector<hoardex::LogBlock> blocks;
    blocks.reserve(m_captured.size());
    for (const hoardex::CapturedItem& item : m_captured)
        blocks.push_back(item.block);
    std::vector<hoardex::CapturedItem> sorted =
        hoardex::sortCaptured(std::move(blocks), m_session.store(), toFsPath(addTarget()), {}, m_session.shape());
    std::vector<hoardex::CapturedItem> waiting;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        sorted[i].imported = m_captured[i].imported; // in the order given
        if (hoardex::worthListing(sorted[i]))
            waiting.push_back(std::move(sorted[i]));
    }
    m_captured = std::move(waiting);
}

// Does nothing until the window has first been opened; m_captured holds the items meanwhile. Must
// follow each change of m_captured, because the window's chosen rows are used as indexes into it.
void FollowController::showCaptured() {
    if (!m_newItems)
        return;
    m_newItems->setTarget(addTarget());
    m_newItems->setItems(m_captured);
}

void FollowController::OnShowNewItems() {
    showNewItems(true);
}

void FollowController::showNewItems(bool asked) {
    if (!m_newItems) {
        m_newItems =
            new CNewItemsDlg([this](const std::string& line) { return m_session.formatLore(line); }, &m_window);
        connect(m_newItems, &CNewItemsDlg::addRequested, this,
                [this] { m_runner.runCommand([this] { addChosen(false); }); });
        connect(m_newItems, &CNewItemsDlg::replaceRequested, this,
                [this] { m_runner.runCommand([this] { addChosen(true); }); });
        connect(m_newItems, &CNewItemsDlg::dismissRequested, this, [this] { dismissChosen(); });
    }
    showCaptured();
    // Items found while the player is in the game client open the list without taking the focus from it.
    // Asked for, or while Hoardex itself is in front, the list takes it, so that its Esc closes only the list
    // and never reaches the main window.
    const bool activate = asked || QApplication::activeWindow() != nullptr;
    m_newItems->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    m_newItems->show();
    if (activate) {
        m_newItems->raise();
        m_newItems->activateWindow();
    }
}

void FollowController::addChosen(bool replace) {
    if (!idle())
        return;
    const QString target = addTarget();
    if (target.isEmpty()) {
        m_prompts.messageBox(m_newItems, QStringLiteral("Откройте файл с базой вещей"), QStringLiteral("Внимание"),
                             IPrompts::Icon::Exclamation);
        return;
    }
    std::vector<hoardex::CapturedItem> chosen;
    std::vector<hoardex::CapturedItem> rest;
    const std::vector<std::size_t> rows = m_newItems->chosen();
    for (std::size_t i = 0; i < m_captured.size(); ++i) {
        const bool picked =
            std::find(rows.begin(), rows.end(), i) != rows.end() && (!replace || hoardex::replacesHeld(m_captured[i]));
        (picked ? chosen : rest).push_back(m_captured[i]);
    }
    if (chosen.empty() || !(replace ? replaceCaptured(chosen, target) : addCaptured(chosen, target)))
        return;
    m_captured = std::move(rest);
    resortCaptured();
    showCaptured();
    keepPosition();
}

void FollowController::dismissChosen() {
    const std::vector<std::size_t> rows = m_newItems->chosen();
    // Erased from the last row to the first, which relies on chosen() giving them in ascending
    // order. For rows 1 and 3, erasing 1 first would shift the other item to 2 and the wrong one
    // would go.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        m_captured.erase(m_captured.begin() + static_cast<std::ptrdiff_t>(*row));
    showCaptured();
    keepPosition();
}

// Only what is added or dismissed is behind the kept place: the rest is read again after a restart.
void FollowController::keepPosition() {
    if (!m_logFollow || !m_logFollow->following())
        return;
    const hoardex::LogPosition position = m_logFollow->positionToKeep(m_captured);
    if (position.identity == hoardex::LogIdentity{})
        return;
    const QString text = QString::fromStdString(hoardex::formatPosition(position));
    if (text != m_keptPosition && m_profile.writeOption(kPosition, text))
        m_keptPosition = text;
}
