// «Таблица значений»: the window of the hits' values beside the main one, and what its rows, bars and CSV do.
#include "app/table/ValueTableController.h"

#include "app/dialogs/CValueTableDlg.h"
#include "app/dialogs/Prompts.h"
#include "app/hits/HitsPresenter.h"
#include "app/model/CValueTableModel.h"
#include "app/session/DatabaseSession.h"
#include "app/session/Profile.h"
#include "app/text/Cp1251.h"
#include "app/text/RussianCount.h"
#include "app/text/SaveTarget.h"
#include "app/text/SaveWhole.h"
#include "app/widgets/StatusLine.h"
#include "app/work/CommandRunner.h"
#include "app/work/LongWork.h"
#include "filter/ValueConditions.h"

#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <new>

namespace {
// The table's own labels, as its field shows them, and the CSV's separator, ";" or ",".
const QString kTableLabels = QStringLiteral("TableLabels");
const QString kCsvSeparator = QStringLiteral("CsvSeparator");
} // namespace

ValueTableController::ValueTableController(const ControllerContext& context)
    : QObject(&context.window), m_window(context.window), m_prompts(context.prompts), m_profile(context.profile),
      m_runner(context.runner), m_session(context.session), m_presenter(context.presenter),
      m_statusLine(context.statusLine) {}

void ValueTableController::open() {
    const bool first = !m_valueTable;
    if (first)
        create();
    refill();
    if (first) {
        const QScreen* screen = m_window.screen();
        const QRect place = besideWindow(m_window.frameGeometry(), m_valueTable->size(),
                                         screen ? screen->availableGeometry() : QRect());
        m_valueTable->resize(place.size());
        m_valueTable->move(place.topLeft());
    }
    m_valueTable->show();
    bringToFront();
}

void ValueTableController::bringToFront() {
    m_valueTable->raise();
    m_valueTable->activateWindow();
}

QRect ValueTableController::besideWindow(const QRect& window, const QSize& wanted, const QRect& screen) {
    constexpr int kGap = 8;
    constexpr int kLeastWidth = 420;
    if (screen.isEmpty())
        return {window.topRight() + QPoint(kGap, 0), wanted};
    const int height = std::min(wanted.height(), screen.height());
    const int top = std::clamp(window.top(), screen.top(), screen.bottom() + 1 - height);
    const int right = screen.right() + 1 - (window.right() + 1 + kGap); // room right of the window
    const int left = window.left() - kGap - screen.left();              // and left of it
    if (right >= wanted.width())
        return {QPoint(window.right() + 1 + kGap, top), QSize(wanted.width(), height)};
    if (left >= wanted.width())
        return {QPoint(window.left() - kGap - wanted.width(), top), QSize(wanted.width(), height)};
    // Narrower, on the side with more room, while it stays wide enough to read.
    if (std::max(left, right) >= kLeastWidth) {
        const int width = std::max(left, right);
        const int x = right >= left ? window.right() + 1 + kGap : window.left() - kGap - width;
        return {QPoint(x, top), QSize(width, height)};
    }
    // No room beside it: against the screen's right edge, over as little of the window as it can.
    const int width = std::min(wanted.width(), screen.width());
    return {QPoint(screen.right() + 1 - width, top), QSize(width, height)};
}

void ValueTableController::create() {
    m_valueTable = new CValueTableDlg(&m_window);
    // The window manager keeps it with the main window (above it, minimised with it), not as a stranger.
    m_valueTable->winId();
    if (QWindow* table = m_valueTable->windowHandle())
        table->setTransientParent(m_window.windowHandle());
    m_valueTable->setLabelsText(m_profile.readOption(kTableLabels).toString());
    // As in the main window: an Esc aimed at a progress dialog's «Отмена» that has just closed leaves the table open.
    m_valueTable->setEscapeGuard(&LongWork::justClosedDialog);
    m_valueTable->setWorkRunner(
        [this](const QString& label, std::size_t hits, const std::function<bool(const hoardex::WorkControl*)>& step) {
            return runWork(label, hits, step);
        });
    connect(m_valueTable, &CValueTableDlg::hitChosen, this,
            [this](const hoardex::ObjectEntry& hit) { m_presenter.scrollToHit(hit.name); });
    connect(m_valueTable, &CValueTableDlg::barChosen, this,
            [this](const std::vector<hoardex::ObjectEntry>& hits, const QString& what) {
                m_runner.runCommand([&] { narrowToBar(hits, what); });
            });
    connect(&m_presenter, &HitsPresenter::hitsChanged, this, [this] {
        if (m_valueTable->isVisible())
            refill();
    });
    connect(m_valueTable, &CValueTableDlg::labelsEdited, this,
            [this](const QString& text) { m_profile.writeOption(kTableLabels, text); });
    connect(m_valueTable, &CValueTableDlg::saveCsvRequested, this,
            [this] { m_runner.runCommand([this] { saveCsv(); }); });
}

void ValueTableController::refill() {
    m_valueTable->setShape(m_session.shape());
    // A new choice's labels come in front of the player's own, in place of the last choice's; only the player's
    // own are kept between starts.
    if (const QString& conditions = m_filterConditions; conditions != m_tableConditions) {
        m_tableConditions = conditions;
        if (const std::optional<std::string> text = cp1251::encode(conditions)) {
            const hoardex::ConditionsParse parsed = hoardex::parseConditions(*text);
            if (parsed.ok)
                m_valueTable->setChoiceLabels(hoardex::labelsOf(parsed.conditions));
        }
    }
    // The hits stay the table's while an object from the tree is in the pane: a row click brings them back.
    m_valueTable->setHits(m_presenter.lastHits(), m_presenter.hitsRanked());
}

bool ValueTableController::leadsHits() const {
    return m_valueTable && m_valueTable->isVisible() && m_presenter.hitsOnShow() &&
           m_valueTable->model().rowCount() > 0;
}

void ValueTableController::narrowToBar(const std::vector<hoardex::ObjectEntry>& hits, const QString& what) {
    hoardex::ObjectMap found;
    found.reserve(hits.size());
    for (const hoardex::ObjectEntry& hit : hits)
        found.insert(hit.name, hit.line);
    // In the table's order, which the table keeps.
    m_session.replaceFound(std::move(found), m_statusLine.text(), [&] {
        m_presenter.showObjects(
            hits, QStringLiteral("Отобрано: %1 (%2)").arg(countOf(qint64(hits.size()), nouns::kObject), what));
    });
}

void ValueTableController::saveCsv() {
    const bool comma = m_profile.readOption(kCsvSeparator).toString() == QStringLiteral(",");
    const QString folder =
        m_session.dbPath().isEmpty() ? QDir::homePath() : QFileInfo(m_session.dbPath()).absolutePath();
    const std::optional<IPrompts::CsvTarget> target =
        m_prompts.saveCsvFile(m_valueTable, QDir(folder).filePath(QStringLiteral("значения.csv")), comma);
    if (!target)
        return;
    // Never over the database in use, a file loaded before or the default database, nor what is no regular file.
    QStringList guarded = m_session.loadedFiles();
    guarded << m_session.dbPath() << m_profile.readDefaultDb();
    if (const std::optional<QString> refused = refusedSaveTarget(target->path, guarded)) {
        m_prompts.messageBox(m_valueTable, *refused, QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
        return;
    }
    if (saveTargetExists(target->path) && !m_prompts.replaceExisting(m_valueTable, target->path))
        return;
    m_profile.writeOption(kCsvSeparator, target->comma ? QStringLiteral(",") : QStringLiteral(";"));
    const std::string bytes =
        m_valueTable->csv(target->comma ? hoardex::CsvSeparator::Comma : hoardex::CsvSeparator::Semicolon);
    if (QString error; !saveWhole(target->path, bytes, &error))
        m_prompts.messageBox(
            m_valueTable,
            QStringLiteral("Не удалось сохранить файл %1:\n%2").arg(QDir::toNativeSeparators(target->path), error),
            QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
}

CValueTableDlg::WorkEnd ValueTableController::runWork(const QString& label, std::size_t hits,
                                                      const std::function<bool(const hoardex::WorkControl*)>& step) {
    using End = CValueTableDlg::WorkEnd;
    bool done = false;
    if (hits <= m_seams.inWorkAbove) {
        // A few hits take less than the progress dialog's delay: at once, as a small type of the tree opens.
        try {
            done = step(nullptr);
        } catch (const std::bad_alloc&) {
        }
    } else {
        const bool tableActive = m_valueTable && m_valueTable->isActiveWindow();
        auto work = m_runner.runStep(label, [&](const hoardex::WorkControl& control) {
            if (m_seams.beforeWork)
                m_seams.beforeWork(control);
            return step(&control);
        });
        // The progress window was the main window's, which the system then brings up: the table comes back in
        // front of it, and takes the keys again when it had them.
        if (m_valueTable && m_valueTable->isVisible()) {
            m_valueTable->raise();
            // After the system has handed the keys to the main window, as the progress window closed.
            if (tableActive)
                QTimer::singleShot(0, m_valueTable, [table = m_valueTable] {
                    if (table->isVisible()) {
                        table->raise();
                        table->activateWindow();
                    }
                });
        }
        if (work.cancelled)
            return End::Stopped;
        done = work.result.value_or(false);
    }
    if (done)
        return End::Done;
    m_runner.reportOutOfMemory();
    return End::OutOfMemory;
}

void ValueTableController::step(int direction) {
    m_valueTable->step(direction);
}
