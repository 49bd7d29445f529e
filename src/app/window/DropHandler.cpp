// Files dropped onto the window: the first opened as «Открыть» opens a file.
#include "app/dialogs/Prompts.h"
#include "app/window/CHoardexDlg.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {
QStringList localFiles(const QMimeData* data) {
    QStringList paths;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    return paths;
}
} // namespace

void CHoardexDlg::dragEnterEvent(QDragEnterEvent* event) {
    // While long work runs, its modal dialog keeps drops away from the window, as it keeps every other input.
    // A copy, whatever the source offers first: the file stays where it is.
    if (!localFiles(event->mimeData()).isEmpty() && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void CHoardexDlg::dropEvent(QDropEvent* event) {
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    if (!(event->possibleActions() & Qt::CopyAction))
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    OnDropFiles(paths);
}

void CHoardexDlg::OnDropFiles(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    const QString& first = paths.first();
    if (QFileInfo(first).isDir()) {
        m_prompts.messageBox(this,
                             QStringLiteral("Не могу загрузить файл: ") + first +
                                 QStringLiteral("\nЭто папка, а не файл с базой вещей."),
                             QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
        return;
    }
    openDatabaseFile(first);
    if (paths.size() > 1)
        m_statusLine.show(
            m_statusLine.text() +
            QStringLiteral(" Открыт только первый файл; остальные (%1) оставлены.").arg(paths.size() - 1));
}
