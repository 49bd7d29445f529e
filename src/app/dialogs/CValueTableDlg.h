// «Таблица значений»: a window beside the main one with the hits' values as a sortable table, a chart of one
// column, and the labels to show as a field and a menu of the labels the hits hold most.
#pragma once

#include <QDialog>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/WorkControl.h"
#include "filter/FrequentLabels.h"
#include "filter/ValueCsv.h"
#include "filter/ValueTable.h"

class CValueChart;
class CValueTableModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class QToolButton;

class CValueTableDlg : public QDialog {
    Q_OBJECT
public:
    explicit CValueTableDlg(QWidget* parent = nullptr);
    ~CValueTableDlg() override;

    // How the work that grows with the hits runs (the fill, the chart, the labels of «+»): `step` at once or as long
    // work shown with `label`, as the number of hits asks; `step` reads only what it was given and gives false when it
    // ran out of memory. Done once it ran to its end; a box has said so when memory ran out. Without a runner
    // every step runs at once.
    enum class WorkEnd { Done, Stopped, OutOfMemory };
    using WorkRunner = std::function<WorkEnd(const QString& label, std::size_t hits,
                                             const std::function<bool(const hoardex::WorkControl*)>& step)>;
    void setWorkRunner(WorkRunner runner) { m_runWork = std::move(runner); }
    // Whether an Esc now was meant for the «Отмена» of long work that has just ended, and so does not close the
    // table's window.
    void setEscapeGuard(std::function<bool()> meantForWork) { m_escapeMeantForWork = std::move(meantForWork); }

    // The hits to show (views of the store's lines, valid while they are shown): in the order given when they are
    // ranked, else in the tree's order. The columns are the labels of the field. A fill that is stopped or runs
    // out of memory leaves the table empty, saying so where the count of objects stands.
    void setHits(std::vector<hoardex::ObjectEntry> hits, bool ranked);
    // The player's own labels, as written: «к силе, Вес». The field shows the choice's labels in front of them.
    void setLabelsText(const QString& text);
    // How the hits' lines give their types and values: the base's game shape.
    void setShape(const hoardex::GameShape& shape) { m_shape = &shape; }
    // The whole field.
    QString labelsText() const;
    // The player's own labels alone, as typed or picked from «+»: what is kept between starts.
    const QString& ownLabelsText() const { return m_ownLabels; }
    // The labels of the last choice's conditions, in front of the player's own where these lack them, in place
    // of those of the choice before; true when the field changed.
    bool setChoiceLabels(const std::vector<hoardex::TableLabel>& labels);

    const CValueTableModel& model() const { return *m_model; }
    // The hit after (+1) or before (-1) the current row in the table's order, which becomes current and is
    // reported by hitChosen; from no current row, the first or the last.
    void step(int direction);
    // The table as sorted, as a CSV file.
    std::string csv(hoardex::CsvSeparator separator) const;

signals:
    // A row became current, by a click, the keyboard or step().
    void hitChosen(const hoardex::ObjectEntry& hit);
    // A bar of the chart was clicked: the hits with its values, in the table's order, and what they share.
    void barChosen(const std::vector<hoardex::ObjectEntry>& hits, const QString& what);
    // The player's own labels were changed, typed or picked from «+»: their text, to keep.
    void labelsEdited(const QString& text);
    void saveCsvRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const hoardex::GameShape* m_shape = &hoardex::defaultGameShape();
    // Fills the table anew from the hits and the field; a field that does not read keeps the columns.
    void refill();
    // «+»: counts the hits' labels and pops the menu of those not shown yet; a stopped count shows no menu.
    void offerLabels();
    void showLabels();
    void fillLabelMenu(const std::vector<hoardex::LabelCount>& counts);
    WorkEnd runWork(const QString& label, const std::function<bool(const hoardex::WorkControl*)>& step);
    // Once a step has ended: the hits and the fill asked for while it ran.
    void afterWork();
    void showChart();
    // How many bars the chart's width has room for.
    std::size_t barsThatFit() const;
    void chooseBar(int bar);

    std::vector<hoardex::ObjectEntry> m_hits;
    bool m_ranked = false;
    WorkRunner m_runWork;
    std::function<bool()> m_escapeMeantForWork;
    bool m_working = false;       // a step of long work runs: what asks for a fill meanwhile waits for its end
    bool m_refillWaiting = false; // a fill was asked for while one ran
    struct WaitingHits {
        std::vector<hoardex::ObjectEntry> hits;
        bool ranked = false;
    };
    std::optional<WaitingHits> m_waitingHits; // hits given while a step ran
    int m_sortColumn = -1;                    // the column last sorted by, -1 for the order the rows came in
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::vector<hoardex::TableLabel> m_labels;
    QString m_ownLabels;                             // the player's, as written
    std::vector<hoardex::TableLabel> m_choiceLabels; // the last choice's
    std::size_t m_chartBars = 0;                     // the bars the chart's bins were made for
    class QTimer* m_rebin = nullptr;                 // a resize's new bars, once it settles
    CValueTableModel* m_model = nullptr;
    QLineEdit* m_editLabels = nullptr;
    QToolButton* m_buttonAddLabel = nullptr;
    QMenu* m_labelMenu = nullptr;
    QLabel* m_labelError = nullptr;
    QTableView* m_table = nullptr;
    QComboBox* m_comboChart = nullptr;
    CValueChart* m_chart = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_labelNoHits = nullptr;
};
