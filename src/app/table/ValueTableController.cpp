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
#include <QWidget>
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
        // Beside the main window, where the screen has room for it.
        QRect place(m_window.frameGeometry().topRight() + QPoint(8, 0), m_valueTable->size());
        if (const QScreen* screen = m_window.screen(); screen && !screen->availableGeometry().contains(place))
            place.moveTopLeft(m_window.frameGeometry().topLeft() + QPoint(40, 40));
        m_valueTable->move(place.topLeft());
    }
    m_valueTable->show();
    m_valueTable->raise();
    m_valueTable->activateWindow();
}

void ValueTableController::create() {
    m_valueTable = new CValueTableDlg(&m_window);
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
    // A new choice's labels join the table's columns, in front; the player's own stay.
    if (const QString& conditions = m_filterConditions; conditions != m_strTableConditions) {
        m_strTableConditions = conditions;
        if (const std::optional<std::string> text = cp1251::encode(conditions)) {
            const hoardex::ConditionsParse parsed = hoardex::parseConditions(*text);
            if (parsed.ok && m_valueTable->addLabels(hoardex::labelsOf(parsed.conditions)))
                m_profile.writeOption(kTableLabels, m_valueTable->labelsText());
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
        auto work = m_runner.runStep(label, [&](const hoardex::WorkControl& control) {
            if (m_seams.beforeWork)
                m_seams.beforeWork(control);
            return step(&control);
        });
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
