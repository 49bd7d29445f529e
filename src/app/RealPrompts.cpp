/*
 * Answers the program's prompts with modal dialogs and a plain sleep. The dialogs run inside
 * exec(), so the caller waits for the user, and a cancelled file or add dialog comes back as
 * nullopt, distinct from accepted text that is empty.
 */
#include "app/Prompts.h"

#include "app/CAddDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>

void RealPrompts::messageBox(QWidget* owner, const QString& text, const QString& caption, Icon icon) {
    const QMessageBox::Icon qtIcon = icon == Icon::Error ? QMessageBox::Critical : QMessageBox::Warning;
    QMessageBox box(qtIcon, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

std::optional<QString> RealPrompts::openFileName(QWidget* owner, const QString& initialName,
                                                 const QStringList& filters) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // a new name starts a new database
    dialog.setNameFilters(filters);
    dialog.selectFile(initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
}

std::optional<QString> RealPrompts::addObjectsText(QWidget* owner, const QString& text) {
    CAddDialog dialog(owner);
    // Must come before exec(), which copies m_strText into the edit box; it replaces the default
    // prompt.
    dialog.m_strText = text;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.m_strText;
}

void RealPrompts::pause(int milliseconds) {
    // Blocks the calling thread, so its events wait until the sleep ends.
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}
