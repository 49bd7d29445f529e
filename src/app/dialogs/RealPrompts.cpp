#include "app/dialogs/Prompts.h"

#include "app/dialogs/CAddDialog.h"
#include "app/dialogs/CValueFilterDlg.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// A name with a wildcard in the name field is a filter, never a file: as in the Windows dialog, the
// list narrows to it and the dialog stays open.
bool isWildcardName(const QString& name) {
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// The patterns of a filter entry: "Text files (*.txt)" gives "*.txt".
QString patternsOf(const QString& filter) {
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    if (open < 0 || !filter.endsWith(QLatin1Char(')')))
        return filter;
    return filter.mid(open + 1, filter.size() - open - 2);
}

// Qt's own open-file dialog, where Enter on a wildcard name applies it as the filter.
class OpenFileDialog : public QFileDialog {
public:
    OpenFileDialog(QWidget* owner, const QStringList& filters) : QFileDialog(owner), m_filters(filters) {
        setNameFilters(filters);
    }

protected:
    void accept() override {
        const QFileInfo typed(selectedFiles().value(0));
        if (!isWildcardName(typed.fileName())) {
            QFileDialog::accept();
            return;
        }
        setDirectory(typed.absolutePath());
        // "*.txt;*.log" as the Windows dialog takes it; Qt's filters part their patterns with spaces.
        useFilter(QString(typed.fileName()).replace(QLatin1Char(';'), QLatin1Char(' ')));
        selectFile(typed.fileName());
    }

private:
    // Selects the entry that holds just these patterns, or puts them first in the list as one of their own.
    void useFilter(const QString& patterns) {
        for (const QString& filter : m_filters) {
            if (patternsOf(filter) == patterns) {
                setNameFilters(m_filters);
                selectNameFilter(filter);
                return;
            }
        }
        setNameFilters(QStringList{patterns} + m_filters);
        selectNameFilter(patterns);
    }

    const QStringList m_filters;
};

} // namespace

void RealPrompts::messageBox(QWidget* owner, const QString& text, const QString& caption, Icon icon) {
    const QMessageBox::Icon qtIcon = icon == Icon::Error ? QMessageBox::Critical : QMessageBox::Warning;
    QMessageBox box(qtIcon, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

std::optional<bool> IPrompts::splitUnseparated(QWidget*, int, const QString&) {
    return false;
}

std::optional<bool> RealPrompts::splitUnseparated(QWidget* owner, int count, const QString& objectStart) {
    // The start's closing quote is its last character: «Объект '…'», «Предмет "…"».
    const QString shown = objectStart + QStringLiteral("…") + objectStart.right(1);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Добавление объекта"),
                    QStringLiteral("Между объектами нет разделителя «---»: %1 из них начинаются строкой «%2» "
                                   "сразу после предыдущего объекта и будут добавлены как часть его текста.\n\n"
                                   "Разделить их, чтобы каждый стал отдельным объектом?")
                        .arg(count)
                        .arg(shown),
                    QMessageBox::NoButton, owner);
    QPushButton* split = box.addButton(QStringLiteral("Разделить"), QMessageBox::YesRole);
    QPushButton* asIs = box.addButton(QStringLiteral("Как есть"), QMessageBox::NoRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(split);
    box.exec();
    if (box.clickedButton() == split)
        return true;
    if (box.clickedButton() == asIs)
        return false;
    return std::nullopt;
}

bool IPrompts::switchShape(QWidget*, const QString&, int, int, const QString&) {
    return false;
}

bool RealPrompts::switchShape(QWidget* owner, const QString& file, int fitting, int lines, const QString& otherShape) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Форма опознания"),
                    QStringLiteral("В файле %1 нет объектов в выбранной форме опознания, но %2 из первых %3 строк "
                                   "похожи на форму %4.\n\nЧитать этот файл в этой форме?")
                        .arg(file)
                        .arg(fitting)
                        .arg(lines)
                        .arg(otherShape),
                    QMessageBox::NoButton, owner);
    QPushButton* change = box.addButton(QStringLiteral("Читать в этой форме"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Оставить как есть"), QMessageBox::NoRole);
    box.setDefaultButton(change);
    box.exec();
    return box.clickedButton() == change;
}

std::optional<bool> IPrompts::followLogFromStart(QWidget*, const QString&) {
    return false;
}

std::optional<bool> RealPrompts::followLogFromStart(QWidget* owner, const QString& log) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Следить за журналом"),
                    QStringLiteral("Прочитать журнал %1 с начала и найти в нём все опознанные предметы, или только "
                                   "то, что будет дописано с этой минуты?")
                        .arg(log),
                    QMessageBox::NoButton, owner);
    QPushButton* fromEnd = box.addButton(QStringLiteral("С конца"), QMessageBox::NoRole);
    QPushButton* fromStart = box.addButton(QStringLiteral("С начала"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(fromEnd);
    box.exec();
    if (box.clickedButton() == fromStart)
        return true;
    if (box.clickedButton() == fromEnd)
        return false;
    return std::nullopt;
}

std::optional<QString> RealPrompts::openFileName(QWidget* owner, const QString& initialName,
                                                 const QStringList& filters) {
    // Qt's own title is English where its texts are not translated.
    return openFileNameTitled(owner, QStringLiteral("Открыть"), initialName, filters);
}

std::optional<QString> RealPrompts::openFileNameTitled(QWidget* owner, const QString& title, const QString& initialName,
                                                       const QStringList& filters) {
    OpenFileDialog dialog(owner, filters);
    dialog.setWindowTitle(title);
#ifndef Q_OS_WIN
    // The Windows dialog takes a wildcard name as a filter itself; other native ones return it as a file.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // a new name starts a new database
    dialog.selectFile(initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath());
}

std::optional<QString> RealPrompts::addObjectsText(QWidget* owner, const QString& text) {
    CAddDialog dialog(owner);
    dialog.m_strText = text;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.m_strText;
}

std::optional<IPrompts::ValueFilterRequest> IPrompts::valueFilter(QWidget*, const ValueFilterRequest&) {
    return std::nullopt;
}

std::optional<IPrompts::ValueFilterRequest> RealPrompts::valueFilter(QWidget* owner, const ValueFilterRequest& shown) {
    CValueFilterDlg dialog(owner);
    dialog.m_conditions = shown.conditions;
    dialog.m_inFound = shown.inFound;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return ValueFilterRequest{dialog.m_conditions, dialog.m_inFound};
}

std::optional<IPrompts::CsvTarget> IPrompts::saveCsvFile(QWidget*, const QString&, bool) {
    return std::nullopt;
}

std::optional<IPrompts::CsvTarget> RealPrompts::saveCsvFile(QWidget* owner, const QString& initialName, bool comma) {
    const QString semicolons = QStringLiteral("CSV, точка с запятой и десятичная запятая (*.csv)");
    const QString commas = QStringLiteral("CSV, запятая и десятичная точка (*.csv)");
    QString chosen = comma ? commas : semicolons;
    // The question about a file that stands is asked in Russian after the dialog (replaceExisting), with the files
    // that are never replaced refused first.
    QString path = QFileDialog::getSaveFileName(owner, QStringLiteral("Сохранить как CSV"), initialName,
                                                semicolons + QStringLiteral(";;") + commas, &chosen,
                                                QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return std::nullopt;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    return CsvTarget{QDir::toNativeSeparators(path), chosen == commas};
}

bool IPrompts::replaceExisting(QWidget*, const QString&) {
    return true;
}

bool RealPrompts::replaceExisting(QWidget* owner, const QString& file) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Сохранить как CSV"),
                    QStringLiteral("Файл %1 уже есть. Заменить его?").arg(QDir::toNativeSeparators(file)),
                    QMessageBox::NoButton, owner);
    QPushButton* replace = box.addButton(QStringLiteral("Заменить"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == replace;
}

void RealPrompts::pause(int milliseconds) {
    // The window goes on painting; the long work that pauses keeps its input blocked.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
