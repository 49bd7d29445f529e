#include "GuiTestSupport.h"

#include "app/text/Cp1251.h"
#include "app/widgets/CLoreView.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStringEncoder>
#include <QTreeView>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <cstdlib>

void ScriptedPrompts::messageBox(QWidget*, const QString& text, const QString& caption, Icon icon) {
    messages.append({text, caption, icon});
}

std::optional<QString> ScriptedPrompts::openFileNameTitled(QWidget* owner, const QString& title,
                                                           const QString& initialName, const QStringList& filters) {
    std::optional<QString> answer = openFileName(owner, initialName, filters);
    fileDialogTitles.last() = title;
    return answer;
}

std::optional<QString> ScriptedPrompts::openFileName(QWidget*, const QString& initialName, const QStringList& filters) {
    fileDialogTitles.append(QString());
    fileDialogs.append(initialName + QLatin1Char('|') + filters.join(QLatin1Char(';')));
    const QString answer = fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    if (answer.isNull())
        return std::nullopt;
    return answer;
}

std::optional<QString> ScriptedPrompts::addObjectsText(QWidget*, const QString& text) {
    addDialogTexts.append(text);
    const QString answer = addAnswers.isEmpty() ? QString() : addAnswers.takeFirst();
    if (answer.isNull())
        return std::nullopt;
    return answer;
}

std::optional<IPrompts::ValueFilterRequest> ScriptedPrompts::valueFilter(QWidget*, const ValueFilterRequest& shown) {
    filterDialogsShown.append(shown);
    if (filterAnswers.isEmpty())
        return std::nullopt;
    return filterAnswers.takeFirst();
}

std::optional<IPrompts::CsvTarget> ScriptedPrompts::saveCsvFile(QWidget*, const QString&, bool comma) {
    csvOfferedComma.append(comma);
    if (csvAnswers.isEmpty())
        return std::nullopt;
    return csvAnswers.takeFirst();
}

std::optional<hoardex::AddChoice> ScriptedPrompts::knownNames(QWidget*, const std::vector<hoardex::PastedLine>& lines) {
    QStringList names;
    for (const hoardex::PastedLine& line : lines)
        if (line.kind != hoardex::NameKind::NoObject)
            names.append(cp1251::decode(line.name));
    knownNamesShown.append(names);
    // With no answer queued this prompt accepts everything instead of cancelling, unlike the file
    // and filter prompts.
    return knownNamesAnswers.isEmpty() ? std::optional(hoardex::AddChoice::AddAll) : knownNamesAnswers.takeFirst();
}

std::optional<hoardex::TextEncoding> ScriptedPrompts::importEncoding(QWidget*, const QString&, const std::string&,
                                                                     hoardex::TextEncoding detected) {
    encodingsDetected.append(detected);
    return encodingAnswers.isEmpty() ? std::optional(detected) : encodingAnswers.takeFirst();
}

bool ScriptedPrompts::replaceExisting(QWidget*, const QString& file) {
    replaceAsked.append(file);
    return replaceAnswers.isEmpty() || replaceAnswers.takeFirst();
}

std::optional<bool> ScriptedPrompts::splitUnseparated(QWidget*, int count, const QString& objectStart) {
    splitAsked.append(count);
    splitStarts.append(objectStart);
    return splitAnswers.isEmpty() ? std::optional(false) : splitAnswers.takeFirst();
}

bool ScriptedPrompts::switchShape(QWidget*, const QString&, int fitting, int lines, const QString& otherShape) {
    shapeOffers.append(QStringLiteral("%1/%2 %3").arg(fitting).arg(lines).arg(otherShape));
    return !shapeAnswers.isEmpty() && shapeAnswers.takeFirst();
}

// Returns at once: the length is only recorded, with the status text showing at that moment if a
// label is set.
void ScriptedPrompts::pause(int milliseconds) {
    pauses.append(milliseconds);
    if (status)
        statusAtPause.append(status->text());
}

TemporaryProfile::TemporaryProfile() {
    // In files on every platform, so that no test reads another's settings from the registry.
    Profile::setUserFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

bool underWine() {
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

QByteArray toCp1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    if (encoder.isValid())
        return encoder.encode(text);
    // Qt built without ICU (the Windows build) knows no code page by name: the program's own table,
    // with '?' for a character it lacks, as Qt's encoder writes.
    QByteArray bytes;
    for (const char32_t c : text.toUcs4()) {
        const std::optional<std::string> one = cp1251::encode(QString::fromUcs4(&c, 1));
        bytes += one ? QByteArray::fromStdString(*one) : QByteArray("?");
    }
    return bytes;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // The marker keeps a file that can't be opened distinct from an empty one, which gives an
    // empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QString writeCp1251File(const QString& path, const QString& utf8Text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    // The data is flushed when the QFile is destroyed on return, so the caller can open the path
    // straight away.
    file.write(toCp1251(utf8Text));
    return path;
}

TestWindow::TestWindow() {
    // Set before OnInitDialog, so that pauses during start-up already record the status text.
    prompts.status = get<QLabel>("status");
    dialog.show();
    dialog.OnInitDialog();
}

void TestWindow::open(const QString& path) {
    // Assignment drops answers left from earlier; a second file prompt in the same action would be
    // cancelled.
    prompts.fileAnswers = {path};
    dialog.OnFileOpen();
}

void TestWindow::openText(const QString& utf8Text, const QString& fileName) {
    open(writeCp1251File(dir.filePath(fileName), utf8Text));
}

QTreeView* TestWindow::tree() {
    return get<QTreeView>("tree");
}

// An empty name asks for the type's top-level item itself. The index holds only until the model
// changes, so fetch it again after a reload.
QModelIndex TestWindow::item(const QString& type, const QString& name) {
    const QAbstractItemModel* model = tree()->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex root = model->index(i, 0);
        if (root.data().toString() != type)
            continue;
        if (name.isEmpty())
            return root;
        for (int j = 0; j < model->rowCount(root); ++j)
            if (model->index(j, 0, root).data().toString() == name)
                return model->index(j, 0, root);
    }
    // qFatal ends the process, so no invalid index reaches a test.
    qFatal("no item %s/%s", qPrintable(type), qPrintable(name));
}
QLineEdit* TestWindow::field() {
    return get<QLineEdit>("editSearch");
}
QCheckBox* TestWindow::check() {
    return get<QCheckBox>("checkSearchInFound");
}
QString TestWindow::pane() {
    return get<CLoreView>("editText")->displayText();
}
QString TestWindow::status() {
    return get<QLabel>("status")->text();
}
QString TestWindow::treeText() {
    return printTree(tree());
}
