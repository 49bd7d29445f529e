#include "app/dialogs/CValueTableDlg.h"

#include "app/model/CValueTableModel.h"
#include "app/model/RussianOrder.h"
#include "app/text/Cp1251.h"
#include "app/text/ValueMessages.h"
#include "app/widgets/CValueChart.h"
#include "filter/FrequentLabels.h"
#include "filter/ValueBins.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <span>
#include <utility>

namespace {
// Labels offered in the «+» menu.
constexpr std::size_t kOfferedLabels = 15;
// The least width of a bar, so its count and value stay readable.
constexpr int kBarWidth = 28;
} // namespace

CValueTableDlg::CValueTableDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("valueTableWindow"));
    setWindowTitle(QStringLiteral("Таблица значений"));
    // A window of its own beside the main one, not a modal box.
    setWindowFlags(Qt::Window);
    setModal(false);

    m_model = new CValueTableModel(this);

    auto* labelsRow = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Столбцы:"), this);
    m_editLabels = new QLineEdit(this);
    m_editLabels->setObjectName(QStringLiteral("editTableLabels"));
    m_editLabels->setPlaceholderText(QStringLiteral("к силе, Вес, Цена"));
    caption->setBuddy(m_editLabels);
    m_buttonAddLabel = new QToolButton(this);
    m_buttonAddLabel->setObjectName(QStringLiteral("buttonAddLabel"));
    m_buttonAddLabel->setText(QStringLiteral("+"));
    m_buttonAddLabel->setToolTip(QStringLiteral("Метки, которые чаще всего встречаются в найденном"));
    // The menu pops once its labels are counted, which over many hits is long work of its own.
    m_labelMenu = new QMenu(m_buttonAddLabel);
    m_labelMenu->setObjectName(QStringLiteral("menuAddLabel"));
    auto* save = new QPushButton(QStringLiteral("Сохранить как CSV..."), this);
    save->setObjectName(QStringLiteral("buttonSaveCsv"));
    save->setAutoDefault(false);
    labelsRow->addWidget(caption);
    labelsRow->addWidget(m_editLabels, 1);
    labelsRow->addWidget(m_buttonAddLabel);
    labelsRow->addWidget(save);

    m_labelError = new QLabel(this);
    m_labelError->setObjectName(QStringLiteral("labelTableError"));
    m_labelError->setStyleSheet(QStringLiteral("color: #b00020"));
    m_labelError->hide();

    m_labelNoHits = new QLabel(QStringLiteral("Нет найденных объектов. Найдите их поиском или командой «Отбор по "
                                              "значениям...» (Ctrl+Shift+F), и таблица покажет их значения."),
                               this);
    m_labelNoHits->setObjectName(QStringLiteral("labelTableNoHits"));
    m_labelNoHits->setWordWrap(true);
    m_labelNoHits->hide();

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableValues"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->verticalHeader()->hide();
    // Rows of one height and fixed widths: nothing is measured per row, whatever the number of hits.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setSortIndicatorShown(false);
    m_table->setWordWrap(false);

    auto* chartBox = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(chartBox);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    auto* chartRow = new QHBoxLayout;
    m_comboChart = new QComboBox(chartBox);
    m_comboChart->setObjectName(QStringLiteral("comboChartLabel"));
    m_count = new QLabel(chartBox);
    m_count->setObjectName(QStringLiteral("labelTableCount"));
    chartRow->addWidget(new QLabel(QStringLiteral("График:"), chartBox));
    chartRow->addWidget(m_comboChart, 1);
    chartRow->addWidget(m_count);
    m_chart = new CValueChart(chartBox);
    m_chart->setObjectName(QStringLiteral("chartValues"));
    m_chart->setToolTip(QStringLiteral("Щелчок по столбику оставляет в найденном только эти объекты"));
    chartLayout->addLayout(chartRow);
    chartLayout->addWidget(m_chart, 1);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_table);
    splitter->addWidget(chartBox);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(labelsRow);
    layout->addWidget(m_labelError);
    layout->addWidget(m_labelNoHits);
    layout->addWidget(splitter, 1);
    resize(640, 560);

    connect(m_editLabels, &QLineEdit::editingFinished, this, [this] {
        if (m_editLabels->isModified()) {
            // What the player typed is theirs, the choice's labels in it too.
            m_ownLabels = m_editLabels->text().trimmed();
            m_choiceLabels.clear();
            m_editLabels->setModified(false);
            const std::optional<std::string> typed = cp1251::encode(m_ownLabels);
            if (typed && hoardex::parseLabels(*typed).ok) // a refused text is not kept
                emit labelsEdited(m_ownLabels);
            refill();
        }
    });
    connect(m_buttonAddLabel, &QToolButton::clicked, this, [this] { offerLabels(); });
    connect(save, &QPushButton::clicked, this, [this] { emit saveCsvRequested(); });
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // A second click on the same column turns its order round; numbers start with the largest.
        Qt::SortOrder order =
            section >= static_cast<int>(hoardex::kFirstLabelColumn) ? Qt::DescendingOrder : Qt::AscendingOrder;
        if (m_sortColumn == section)
            order = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        m_sortColumn = section;
        m_sortOrder = order;
        QHeaderView* header = m_table->horizontalHeader();
        header->setSortIndicatorShown(true);
        header->setSortIndicator(section, order);
        m_model->sort(section, order);
        if (section >= static_cast<int>(hoardex::kFirstLabelColumn))
            m_comboChart->setCurrentIndex(section - static_cast<int>(hoardex::kFirstLabelColumn));
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    emit hitChosen(m_model->hitAt(current.row()));
            });
    connect(m_comboChart, &QComboBox::currentIndexChanged, this, [this] { showChart(); });
    // A wider or narrower chart has room for other bars: made again once the resize settles.
    m_rebin = new QTimer(this);
    m_rebin->setSingleShot(true);
    m_rebin->setInterval(150);
    connect(m_rebin, &QTimer::timeout, this, [this] {
        if (barsThatFit() != m_chartBars)
            showChart();
    });
    m_chart->installEventFilter(this);
    connect(m_chart, &CValueChart::barClicked, this, [this](int bar) { chooseBar(bar); });
}

CValueTableDlg::~CValueTableDlg() {
    // The labels' field loses the focus while its window is taken down, and its editingFinished must not reach a
    // dialog that is no longer whole.
    disconnect(m_editLabels, nullptr, this, nullptr);
}

bool CValueTableDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_chart && event->type() == QEvent::Resize && !m_working && barsThatFit() != m_chartBars)
        m_rebin->start();
    return QDialog::eventFilter(watched, event);
}

// Escape is first offered to the running work. Only when the callback is set and returns true does
// the key stop here; otherwise QDialog handles it and closes the window.
void CValueTableDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_escapeMeantForWork && m_escapeMeantForWork()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CValueTableDlg::setHits(std::vector<hoardex::ObjectEntry> hits, bool ranked) {
    if (m_working) { // the step reads the hits it was given until it ends
        m_waitingHits = WaitingHits{std::move(hits), ranked};
        return;
    }
    m_hits = std::move(hits);
    m_ranked = ranked;
    refill();
}

void CValueTableDlg::setLabelsText(const QString& text) {
    m_ownLabels = text.trimmed();
    m_choiceLabels.clear();
    showLabels();
}

QString CValueTableDlg::labelsText() const {
    return m_editLabels->text();
}

bool CValueTableDlg::setChoiceLabels(const std::vector<hoardex::TableLabel>& labels) {
    const QString before = m_editLabels->text();
    m_choiceLabels = labels;
    showLabels();
    return m_editLabels->text() != before;
}

void CValueTableDlg::showLabels() {
    const std::optional<std::string> own = cp1251::encode(m_ownLabels);
    const hoardex::LabelsParse present = hoardex::parseLabels(own ? *own : std::string());
    std::vector<hoardex::TableLabel> front;
    for (const hoardex::TableLabel& label : m_choiceLabels)
        if (std::find(present.labels.begin(), present.labels.end(), label) == present.labels.end() &&
            std::find(front.begin(), front.end(), label) == front.end())
            front.push_back(label);
    const QString choice = cp1251::decode(hoardex::joinLabels(front));
    m_editLabels->setText(choice.isEmpty()        ? m_ownLabels
                          : m_ownLabels.isEmpty() ? choice
                                                  : choice + QStringLiteral(", ") + m_ownLabels);
    m_editLabels->setModified(false);
}

void CValueTableDlg::refill() {
    if (m_working) {
        m_refillWaiting = true;
        return;
    }
    QString firstBad;
    const std::optional<std::string> text = cp1251::encode(m_editLabels->text(), &firstBad);
    const hoardex::LabelsParse parsed = text ? hoardex::parseLabels(*text) : hoardex::LabelsParse();
    if (!text) {
        m_labelError->setText(labelsNotInCodePage(firstBad));
        m_labelError->show();
    } else if (!parsed.ok) {
        m_labelError->setText(notALabel(parsed.badLabel));
        m_labelError->show();
    } else {
        m_labelError->hide();
        m_labels = parsed.labels;
    }

    // The chart's label after the fill: the one shown before while it is a column, else the one at its place.
    const QString chartLabel = m_comboChart->currentText();
    int chartAt = -1;
    for (std::size_t i = 0; i < m_labels.size() && chartAt < 0; ++i)
        if (cp1251::decode(m_labels[i].written) == chartLabel)
            chartAt = static_cast<int>(i);
    if (chartAt < 0)
        chartAt = std::min(std::max(m_comboChart->currentIndex(), 0), static_cast<int>(m_labels.size()) - 1);

    // What grows with the hits is made by the step, from what it is given here; this thread only takes it over.
    struct Filled {
        hoardex::ValueTableOutcome made;
        std::vector<std::uint32_t> order;
        hoardex::ValueBins bins;
    };
    Filled filled;
    m_chartBars = barsThatFit();
    const WorkEnd end =
        runWork(QStringLiteral("Заполнение таблицы значений..."),
                [&, hits = std::span<const hoardex::ObjectEntry>(m_hits), labels = m_labels, ranked = m_ranked,
                 bars = m_chartBars](const hoardex::WorkControl* control) {
                    filled.made = hoardex::makeValueTable(hits, labels, russianFullLess(), control, *m_shape);
                    if (!filled.made.ok())
                        return filled.made.status != hoardex::ValueTableOutcome::Status::OutOfMemory;
                    if (control && control->stopRequested()) // the rest would be thrown away
                        return true;
                    filled.order =
                        ranked ? hoardex::givenOrder(filled.made.table) : hoardex::treeOrder(filled.made.table);
                    if (chartAt >= 0)
                        filled.bins = hoardex::binValues(filled.made.table, static_cast<std::size_t>(chartAt), bars);
                    return true;
                });
    if (end != WorkEnd::Done) {
        // No rows rather than rows of other hits: the columns stay, and the count says why the rows are missing.
        filled = Filled();
        filled.made.table.labels = m_labels;
    }
    m_model->setTable(std::move(filled.made.table), std::move(filled.order));
    m_table->horizontalHeader()->setSortIndicatorShown(false);
    m_sortColumn = -1;
    // Fixed widths from the headers, never from the cells: measuring 100,000 rows would take seconds.
    const QFontMetrics metrics = m_table->horizontalHeader()->fontMetrics();
    m_table->setColumnWidth(0, metrics.horizontalAdvance(QLatin1Char('x')) * 36);
    m_table->setColumnWidth(1, metrics.horizontalAdvance(QLatin1Char('x')) * 12);
    for (int column = static_cast<int>(hoardex::kFirstLabelColumn); column < m_model->columnCount(); ++column)
        m_table->setColumnWidth(
            column,
            std::max(
                metrics.horizontalAdvance(m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) + 28,
                metrics.horizontalAdvance(QStringLiteral("00000")) + 12));
    m_labelNoHits->setVisible(m_hits.empty());
    const QString count = QStringLiteral("Объектов: %1").arg(m_hits.size());
    if (end == WorkEnd::Done)
        m_count->setText(count);
    else
        m_count->setText(count + (end == WorkEnd::Stopped
                                      ? QStringLiteral(" — таблица не заполнена: заполнение прервано")
                                      : QStringLiteral(" — таблица не заполнена: не хватило памяти")));
    {
        const QSignalBlocker block(m_comboChart);
        m_comboChart->clear();
        for (const hoardex::TableLabel& label : m_labels)
            m_comboChart->addItem(cp1251::decode(label.written));
        m_comboChart->setCurrentIndex(chartAt);
    }
    m_chart->setBins(std::move(filled.bins));
    afterWork();
}

void CValueTableDlg::afterWork() {
    if (m_waitingHits) {
        m_hits = std::move(m_waitingHits->hits);
        m_ranked = m_waitingHits->ranked;
        m_waitingHits.reset();
        m_refillWaiting = true;
    }
    if (std::exchange(m_refillWaiting, false))
        refill();
}

CValueTableDlg::WorkEnd CValueTableDlg::runWork(const QString& label,
                                                const std::function<bool(const hoardex::WorkControl*)>& step) {
    struct Working {
        bool& flag;
        explicit Working(bool& f) : flag(f) { flag = true; }
        ~Working() { flag = false; }
        Working(const Working&) = delete;
        Working& operator=(const Working&) = delete;
    } working(m_working);
    if (m_runWork)
        return m_runWork(label, m_hits.size(), step);
    return step(nullptr) ? WorkEnd::Done : WorkEnd::OutOfMemory;
}

void CValueTableDlg::offerLabels() {
    if (m_working)
        return;
    const std::size_t most = kOfferedLabels + m_labels.size();
    std::optional<std::vector<hoardex::LabelCount>> counts;
    const WorkEnd end =
        runWork(QStringLiteral("Подсчёт меток в найденном..."),
                [&, hits = std::span<const hoardex::ObjectEntry>(m_hits)](const hoardex::WorkControl* control) {
                    counts = hoardex::frequentLabels(hits, most, control, *m_shape);
                    return true;
                });
    // A field left while the count ran is read now, before the menu offers what it lacks; hits that came
    // meanwhile are not the ones counted.
    const bool otherHits = m_waitingHits.has_value();
    afterWork();
    if (end != WorkEnd::Done || !counts || otherHits)
        return;
    fillLabelMenu(*counts);
    m_labelMenu->popup(m_buttonAddLabel->mapToGlobal(QPoint(0, m_buttonAddLabel->height())));
}

void CValueTableDlg::fillLabelMenu(const std::vector<hoardex::LabelCount>& counts) {
    m_labelMenu->clear();
    int offered = 0;
    for (const hoardex::LabelCount& count : counts) {
        if (std::find(m_labels.begin(), m_labels.end(), count.label) != m_labels.end() ||
            offered == static_cast<int>(kOfferedLabels))
            continue;
        ++offered;
        QAction* action =
            m_labelMenu->addAction(QStringLiteral("%1 (%2)").arg(cp1251::decode(count.label.written)).arg(count.hits));
        const hoardex::TableLabel label = count.label;
        connect(action, &QAction::triggered, this, [this, label] {
            const QString added = cp1251::decode(label.written);
            m_ownLabels = m_ownLabels.isEmpty() ? added : m_ownLabels + QStringLiteral(", ") + added;
            showLabels();
            emit labelsEdited(m_ownLabels);
            refill();
        });
    }
    if (offered == 0)
        m_labelMenu->addAction(QStringLiteral("Нет других меток с числами"))->setEnabled(false);
}

void CValueTableDlg::showChart() {
    const int label = m_comboChart->currentIndex();
    if (label < 0 || static_cast<std::size_t>(label) >= m_model->table().labels.size()) {
        m_chart->setBins({});
        return;
    }
    // Over many hits the bins are long work too, mostly a sort of the values that sees no stop: a stop waits for it
    // and leaves the chart empty.
    hoardex::ValueBins bins;
    m_chartBars = barsThatFit();
    const WorkEnd end = runWork(QStringLiteral("Подсчёт значений для графика..."),
                                [&, table = &m_model->table(), bars = m_chartBars](const hoardex::WorkControl*) {
                                    bins = hoardex::binValues(*table, static_cast<std::size_t>(label), bars);
                                    return true;
                                });
    m_chart->setBins(end == WorkEnd::Done ? std::move(bins) : hoardex::ValueBins());
    afterWork();
}

std::size_t CValueTableDlg::barsThatFit() const {
    // Before the window is first shown the chart has no width of its own yet: the window's, less its margins.
    const int margins = layout() ? layout()->contentsMargins().left() + layout()->contentsMargins().right() : 0;
    const int width = m_chart->testAttribute(Qt::WA_WState_Created) && m_chart->isVisible() ? m_chart->width()
                                                                                            : this->width() - margins;
    return static_cast<std::size_t>(std::clamp(width / kBarWidth, 2, 40));
}

// Collects the objects whose value falls into the clicked bar and sends them out with a text
// naming the label and the bar. `bar` has to be an index into the chart's present bins, as it is
// used on them unchecked.
void CValueTableDlg::chooseBar(int bar) {
    const int label = m_comboChart->currentIndex();
    const hoardex::ValueTable& table = m_model->table();
    if (label < 0 || static_cast<std::size_t>(label) >= table.labels.size())
        return;
    const hoardex::ValueBins& bins = m_chart->bins();
    std::vector<hoardex::ObjectEntry> hits;
    // Goes by the model's order, so the hits come out in the order of the table's rows; `row` is
    // an index into the table's hits, not a place on the screen.
    for (const std::uint32_t row : m_model->order()) {
        // An object without a number for this label has no value here and belongs to no bar.
        const std::optional<hoardex::TableNumber>& value = table.value(row, static_cast<std::size_t>(label));
        if (value && hoardex::binOf(bins, *value) == static_cast<std::size_t>(bar))
            hits.push_back(table.hits[row]);
    }
    const QString what = cp1251::decode(table.labels[static_cast<std::size_t>(label)].written) + QLatin1Char(' ') +
                         CValueChart::binText(bins.bins[static_cast<std::size_t>(bar)], bins.grouped);
    // The hits and the text are copies of their own, so a receiver may answer with setHits, which
    // replaces the table and the bins they came from.
    emit barChosen(hits, what);
}

// Moves the current row by `direction` and goes round at both ends; the change of row then emits
// hitChosen. An empty table is left alone, which also keeps the remainder below from dividing by
// zero.
void CValueTableDlg::step(int direction) {
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    const QModelIndex current = m_table->currentIndex();
    // With no current row, going forward starts at the first row and going back at the last.
    int row = current.isValid() ? current.row() + direction : (direction > 0 ? 0 : rows - 1);
    // Adding `rows` keeps the remainder from being negative: of 5 rows, -1 gives 4 and 5 gives 0.
    // This holds for steps of no more than `rows` backwards.
    row = (row + rows) % rows;
    // Keeps the column, so that stepping through the rows doesn't scroll the table sideways.
    const QModelIndex next = m_model->index(row, current.isValid() ? current.column() : 0);
    m_table->setCurrentIndex(next);
    m_table->scrollTo(next);
}

// Written from the model's table in its present order, so the rows come out as they are sorted in
// the window.
std::string CValueTableDlg::csv(hoardex::CsvSeparator separator) const {
    return hoardex::valueTableCsv(m_model->table(), m_model->order(), separator);
}
