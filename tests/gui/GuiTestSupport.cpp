#include "GuiTestSupport.h"

#include "app/CLoreView.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStringEncoder>
#include <QTreeWidget>
#include <cstdlib>

namespace {
// Every window test runs offscreen unless told otherwise, also when started by hand.
const bool offscreen = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();
} // namespace

void ScriptedPrompts::messageBox(QWidget*, const QString& text, const QString& caption, Icon icon) {
    messages.append({text, caption, icon});
}

std::optional<QString> ScriptedPrompts::openFileName(QWidget*, const QString& initialName, const QStringList& filters) {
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

void ScriptedPrompts::pause(int milliseconds) {
    pauses.append(milliseconds);
    if (status)
        statusAtPause.append(status->text());
}

TemporaryProfile::TemporaryProfile() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

QByteArray toCp1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QString writeCp1251File(const QString& path, const QString& utf8Text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(toCp1251(utf8Text));
    return path;
}

QString dumpTree(const QTreeWidget* tree) {
    QString out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* root = tree->topLevelItem(i);
        out += root->text(0) + QLatin1Char('\n');
        for (int j = 0; j < root->childCount(); ++j)
            out += QStringLiteral("  ") + root->child(j)->text(0) + QLatin1Char('\n');
    }
    return out;
}

TestWindow::TestWindow() {
    prompts.status = get<QLabel>("status");
    dialog.show();
    dialog.OnInitDialog();
}

void TestWindow::open(const QString& path) {
    prompts.fileAnswers = {path};
    dialog.OnFileOpen();
}

void TestWindow::openText(const QString& utf8Text, const QString& fileName) {
    open(writeCp1251File(dir.filePath(fileName), utf8Text));
}

QTreeWidget* TestWindow::tree() {
    return get<QTreeWidget>("tree");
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
    return dumpTree(tree());
}
