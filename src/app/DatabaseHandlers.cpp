// Loading a database, the item tree, the Open command and the object view.
#include "app/CHoardexDlg.h"

#include "app/CLoreView.h"
#include "app/Cp1251.h"
#include "app/FileNames.h"
#include "app/Prompts.h"
#include "db/DatabaseLoader.h"
#include "db/LoreFormatter.h"

#include <QCollator>
#include <QLabel>
#include <QTreeWidget>
#include <algorithm>
#include <vector>

namespace {
// A type root's label holds at most this many bytes; the type itself stays whole as the key.
constexpr std::size_t kTreeLabelBytes = 254;
} // namespace

bool CHoardexDlg::LoadDatabase(QString path) {
    setStatus(QStringLiteral("Загрузка файла: %1...").arg(path));
    pause(200);

    hoardex::DatabaseLoader loader;
    hoardex::DatabaseLoader::CompileError compileError;
    const bool compiled = loader.compile(compileError);
    if (!compiled)
        reportCompileFailure(compileError.offset, compileError.text);
    std::string reason;
    bool result = compiled && loader.open(toFsPath(path), reason);
    if (result) {
        setStatus(QStringLiteral("Компиляции регулярных выражений прошла успешно."));
        pause(200);
        setStatus(QStringLiteral("Загрузка данных..."));
        const hoardex::DatabaseLoader::ReadResult read = loader.read(m_store);
        result = read.ok;
        if (result)
            setStatus(QStringLiteral("Данные успешно загружены. Всего объектов: %1").arg(read.count));
    }
    if (!result)
        setStatus(QStringLiteral("Не могу загрузить файл: ") + path);
    FillTree();
    return result;
}

void CHoardexDlg::FillTree() {
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();

    // Children in the order a Russian reader expects, whatever the user's locale; byte order breaks ties.
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    struct Child {
        QString text;
        QCollatorSortKey key;
        std::size_t order;
    };

    QList<QTreeWidgetItem*> roots;
    roots.reserve(static_cast<qsizetype>(m_store.m_byType.size()));
    for (const auto& [type, objects] : m_store.m_byType) {
        auto* root =
            new QTreeWidgetItem(QStringList(cp1251::decode(std::string_view(type).substr(0, kTreeLabelBytes))));
        std::vector<Child> children;
        children.reserve(objects.size());
        std::size_t order = 0;
        for (const hoardex::ObjectEntry& entry : objects) {
            QString text = cp1251::decode(entry.name);
            QCollatorSortKey key = collator.sortKey(text);
            children.push_back({std::move(text), std::move(key), order++});
        }
        std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
            const int c = a.key.compare(b.key);
            return c != 0 ? c < 0 : a.order < b.order;
        });
        QList<QTreeWidgetItem*> items;
        items.reserve(static_cast<qsizetype>(children.size()));
        for (Child& child : children)
            items.append(new QTreeWidgetItem(QStringList(std::move(child.text))));
        root->addChildren(items);
        roots.append(root);
    }
    m_tree->addTopLevelItems(roots);
    m_tree->setUpdatesEnabled(true);
}

QString CHoardexDlg::FormatLore(std::string line) const {
    return cp1251::decode(hoardex::formatLore(std::move(line)));
}

void CHoardexDlg::OnFileOpen() {
    const std::optional<QString> chosen =
        m_prompts.openFileName(this, QStringLiteral("*.txt"), {QStringLiteral("Text Files (*.txt)"), allFilesFilter()});
    if (!chosen)
        return;
    m_strDbPath = *chosen;
    if (!LoadDatabase(m_strDbPath))
        m_prompts.messageBox(this, QStringLiteral("Не могу загрузить файл: ") + m_strDbPath, QStringLiteral("Ошибка"),
                             IPrompts::Icon::Warning);
}

void CHoardexDlg::OnTreeSelChanged(QTreeWidgetItem* current) {
    if (!current || current->childCount() > 0)
        return; // type roots are not objects
    const std::optional<std::string> name = cp1251::encode(current->text(0));
    if (!name)
        return;
    const std::optional<std::string_view> line = m_store.m_allObjects.find(*name);
    if (!line)
        return;
    m_editText->setDisplayText(FormatLore(std::string(*line)));
}
