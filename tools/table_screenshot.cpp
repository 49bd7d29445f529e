// Saves pictures of «Таблица значений» over a choice, for the README:
//   table_screenshot DATABASE CONDITIONS LABELS SORT_COLUMN CHART_LABEL TABLE.png CHART.png
#include "SilentPrompts.h"
#include "app/dialogs/CValueTableDlg.h"
#include "app/dialogs/Prompts.h"
#include "app/session/Profile.h"
#include "app/widgets/CValueChart.h"
#include "app/window/CHoardexDlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

// Each step acts on what the one before it set up: the database is opened, the filter applied, the
// table window opened, then its labels, sort column and chart label set. The answers in prompts
// must be in place before the handlers that ask for them.
int main(int argc, char* argv[]) {
    if (argc != 8) {
        std::fprintf(
            stderr, "usage: table_screenshot DATABASE CONDITIONS LABELS SORT_COLUMN CHART_LABEL TABLE.png CHART.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    SilentPrompts prompts;
    prompts.file = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    prompts.conditions = QString::fromUtf8(argv[2]);
    const Profile profile(QStringLiteral("Hoardex"));
    CHoardexDlg dialog(prompts, profile);
    dialog.show();
    dialog.OnInitDialog();
    dialog.OnFileOpen();
    dialog.OnFilterByValues();
    dialog.findChild<QAction*>(QStringLiteral("actionValueTable"))->trigger();
    auto* table = dialog.findChild<CValueTableDlg*>(QStringLiteral("valueTableWindow"));
    auto* field = table->findChild<QLineEdit*>(QStringLiteral("editTableLabels"));
    field->setText(QString::fromUtf8(argv[3]));
    // setText clears the modified flag and doesn't emit editingFinished, so both are supplied
    // here, in this order, to look like typing.
    field->setModified(true);
    emit field->editingFinished();
    // Stands in for a mouse click on the header. Text that isn't a number gives column 0.
    emit table->findChild<QTableView*>(QStringLiteral("tableValues"))
        ->horizontalHeader()
        ->sectionClicked(QString::fromLocal8Bit(argv[4]).toInt());
    auto* combo = table->findChild<QComboBox*>(QStringLiteral("comboChartLabel"));
    // findText gives -1 for a label that isn't in the list, which leaves the combo with no choice.
    combo->setCurrentIndex(combo->findText(QString::fromUtf8(argv[5])));
    table->resize(720, 600);
    // Lets the resize reach the chart first. The signal is then emitted by hand, because setting
    // the same index again would emit nothing, and the second call handles the events that follow
    // from it.
    app.processEvents();
    emit combo->currentIndexChanged(combo->currentIndex()); // the bars for the chart's size now
    app.processEvents();
    // If the table's picture fails to save, the chart's isn't tried.
    if (!table->grab().save(QString::fromLocal8Bit(argv[6])) ||
        !table->findChild<CValueChart*>(QStringLiteral("chartValues"))->grab().save(QString::fromLocal8Bit(argv[7]))) {
        std::fprintf(stderr, "cannot write the pictures\n");
        return 1;
    }
    return 0;
}
