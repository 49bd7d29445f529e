// Saves a picture of the main window with a database loaded, for the README:
//   screenshot DATABASE OUTPUT.png [SEARCH]
#include "SilentPrompts.h"
#include "app/dialogs/Prompts.h"
#include "app/session/Profile.h"
#include "app/widgets/CLoreView.h"
#include "app/window/CHoardexDlg.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>

// Drives the real window through its own handlers, with SilentPrompts answering the file question,
// then grabs the widget into the output file. No event loop runs, so queued work waits for
// processEvents. Returns 2 for missing arguments and 1 when the picture can't be saved.
int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: screenshot DATABASE OUTPUT.png [SEARCH]\n");
        return 2;
    }
    QApplication app(argc, argv);
    QTemporaryDir settingsDir;
    // Must come before anything opens QSettings: where native settings are files, the user's own
    // are then neither read nor changed. The folder is deleted when main returns.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    SilentPrompts prompts;
    prompts.file = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    const Profile profile(QStringLiteral("Hoardex"));
    CHoardexDlg dialog(prompts, profile);
    dialog.show();
    dialog.OnInitDialog();
    dialog.OnFileOpen();
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("tree"));
    // An empty tree has no index to select, so the picture is then taken without a selection.
    if (tree && tree->model()->rowCount() > 0) {
        tree->expandAll();
        const QModelIndex root = tree->model()->index(0, 0);
        if (tree->model()->rowCount(root) > 0)
            tree->setCurrentIndex(tree->model()->index(0, 0, root));
    }
    if (argc > 3) {
        dialog.findChild<QLineEdit*>(QStringLiteral("editSearch"))->setText(QString::fromUtf8(argv[3]));
        dialog.OnSearch();
    }
    app.processEvents();
    if (!dialog.grab().save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
