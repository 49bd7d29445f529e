// The item tree's model: its rows printed after loads and adds, checked by Qt's model tester; hit marks; laziness.
#include "GuiTestSupport.h"
#include "app/model/CItemTreeModel.h"
#include "app/model/RussianOrder.h"
#include "db/ObjectStore.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <memory>

namespace {
std::string bytes(const QString& text) {
    return toCp1251(text).toStdString();
}

// A store filled from (name, type) pairs, each line made up from them.
struct Store {
    hoardex::ObjectStore store;
    void add(std::initializer_list<std::pair<QString, QString>> objects) {
        for (const auto& [name, type] : objects) {
            const std::string n = bytes(name), t = bytes(type);
            store.add(n, t, "Объект '" + n + "', Тип предмета: " + t + " x");
        }
    }
};

} // namespace

class TreeModelTest : public QObject {
    Q_OBJECT

    // The window's own model under Qt's model tester for the life of the test.
    struct Window : TestWindow {
        CItemTreeModel* model = dialog.findChild<CItemTreeModel*>(QStringLiteral("treeModel"));
        QAbstractItemModelTester tester{model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    };

private slots:
    void rowsAfterLoadsAndAnAdd() {
        Window w;
        QVERIFY(w.model);
        QCOMPARE(printTree(w.model), QString());

        w.openText(QStringLiteral("Объект 'топор', Тип предмета: ОРУЖИЕ x\n"
                                  "Объект 'Ёлка', Тип предмета: ОРУЖИЕ x\n"
                                  "Объект 'меч 10', Тип предмета: ОРУЖИЕ x\n"
                                  "Объект 'меч 9', Тип предмета: ОРУЖИЕ x\n"
                                  "Объект 'щит', Тип предмета: БРОНЯ x\n"
                                  // Equal in Russian order, whatever the case: the bytes decide.
                                  "Объект 'меч', Тип предмета: ОРУЖИЕ x\n"
                                  "Объект 'Меч', Тип предмета: ОРУЖИЕ x\n"),
                   QStringLiteral("one.txt"));
        const QString one = QStringLiteral("БРОНЯ\n  щит\nОРУЖИЕ\n  Ёлка\n  Меч\n  меч\n  меч 9\n  меч 10\n  топор\n");
        QCOMPARE(printTree(w.model), one);

        // A second file adds its names, also under a type the first file has; a name held already stays once.
        w.openText(QStringLiteral("Объект 'шлем', Тип предмета: БРОНЯ x\n"
                                  "Объект 'елка', Тип предмета: ОРУЖИЕ x\n"
                                  "Объект 'топор', Тип предмета: ОРУЖИЕ y\n"
                                  "Объект 'зелье', Тип предмета: НАПИТОК x\n"),
                   QStringLiteral("two.txt"));
        const QString two = QStringLiteral("БРОНЯ\n  шлем\n  щит\nНАПИТОК\n  зелье\nОРУЖИЕ\n  елка\n  Ёлка\n  Меч\n  "
                                           "меч\n  меч 9\n  меч 10\n  топор\n");
        QCOMPARE(printTree(w.model), two);

        // Adding objects to the file in use reloads it: the new ones join the tree in their places.
        w.prompts.addAnswers = {QStringLiteral("Объект 'кинжал', Тип предмета: ОРУЖИЕ x\r\n---\r\n"
                                               "Объект 'амулет', Тип предмета: АМУЛЕТ x")};
        w.dialog.OnAddObjects();
        QCOMPARE(printTree(w.model),
                 QStringLiteral("АМУЛЕТ\n  амулет\nБРОНЯ\n  шлем\n  щит\nНАПИТОК\n  зелье\n"
                                "ОРУЖИЕ\n  елка\n  Ёлка\n  кинжал\n  Меч\n  меч\n  меч 9\n  меч 10\n  "
                                "топор\n"));

        // A failed load rebuilds the tree from the unchanged store.
        w.open(w.dir.filePath(QStringLiteral("missing.txt")));
        QCOMPARE(w.model->rowCount(), 4);
    }

    void aLongTypeIsCutInItsLabelOnly() {
        Window w;
        const QString type(300, QChar(0x0416)); // Ж
        w.openText(QStringLiteral("Объект 'меч', Тип предмета: ") + type + QStringLiteral(" x\n"));
        QCOMPARE(printTree(w.model), type.left(254) + QStringLiteral("\n  меч\n"));
        const QModelIndex root = w.model->index(0, 0);
        QCOMPARE(w.model->itemType(root), std::string_view(bytes(type)));
        QCOMPARE(w.model->itemType(w.model->index(0, 0, root)), std::string_view(bytes(type)));
        QCOMPARE(root.data(Qt::ToolTipRole).toString(), type);
        // A name is whole in its tooltip, since the narrow tree cuts a long one at its edge.
        QCOMPARE(w.model->index(0, 0, root).data(Qt::ToolTipRole).toString(), QStringLiteral("меч"));
    }

    void namesAreOrderedOnlyWhenFirstShown() {
        Store s;
        s.add({{QStringLiteral("б"), QStringLiteral("А")},
               {QStringLiteral("а"), QStringLiteral("А")},
               {QStringLiteral("в"), QStringLiteral("Б")}});
        CItemTreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.refresh(s.store);
        QTreeView view;
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(model.collatedTypes(), 0); // the roots alone are shown
        view.expand(model.index(0, 0));
        QTRY_VERIFY(model.collatedTypes() >= 1);
        QCOMPARE(model.index(0, 0, model.index(0, 0)).data().toString(), QStringLiteral("а"));
        QCOMPARE(model.collatedTypes(), 1);
    }

    // An order made elsewhere from the names as they stood is applied once; one that no longer fits, because the
    // type was ordered since or has another count, changes nothing.
    void anOrderMadeElsewhereIsAppliedOnlyWhileItFits() {
        Store s;
        s.add({{QStringLiteral("в"), QStringLiteral("А")},
               {QStringLiteral("а"), QStringLiteral("А")},
               {QStringLiteral("б"), QStringLiteral("А")}});
        CItemTreeModel model;
        model.refresh(s.store);
        const QModelIndex root = model.index(0, 0);
        QVERIFY(!model.namesOrdered(root));
        const std::vector<std::string_view> names = model.namesToOrder(root);
        QCOMPARE(names.size(), std::size_t{3});
        model.applyOrder(root, std::vector<std::uint32_t>{0, 1}); // another count
        QVERIFY(!model.namesOrdered(root));
        model.applyOrder(root, russianOrder(names.size(), [&](std::size_t i) { return names[i]; }));
        QVERIFY(model.namesOrdered(root));
        QVERIFY(model.namesToOrder(root).empty());
        const QString ordered = QStringLiteral("А\n  а\n  б\n  в\n");
        QCOMPARE(printTree(&model), ordered);
        model.applyOrder(root, std::vector<std::uint32_t>{2, 1, 0}); // made before the type was ordered
        QCOMPARE(printTree(&model), ordered);
    }

    void theModelReadsTheStoreOnlyWhenRefreshed() {
        Store s;
        s.add({{QStringLiteral("меч"), QStringLiteral("ОРУЖИЕ")}});
        CItemTreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.refresh(s.store);
        const QString before = printTree(&model);
        // As a load on another thread would: the store grows while the model answers from its snapshot.
        s.add({{QStringLiteral("лук"), QStringLiteral("ОРУЖИЕ")}, {QStringLiteral("щит"), QStringLiteral("БРОНЯ")}});
        QCOMPARE(printTree(&model), before);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.refresh(s.store);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(printTree(&model), QStringLiteral("БРОНЯ\n  щит\nОРУЖИЕ\n  лук\n  меч\n"));
    }

    void hitsAreCountedOnRootsAndMarkedBold() {
        Store s;
        s.add({{QStringLiteral("меч"), QStringLiteral("ОРУЖИЕ")},
               {QStringLiteral("лук"), QStringLiteral("ОРУЖИЕ")},
               {QStringLiteral("меч"), QStringLiteral("КОЛЬЦО")},
               {QStringLiteral("щит"), QStringLiteral("БРОНЯ")}});
        CItemTreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.refresh(s.store);
        const QString plain = printTree(&model, testtext::TreeMarks::Bold);

        const std::string sword = bytes(QStringLiteral("меч")), bow = bytes(QStringLiteral("лук"));
        hoardex::ObjectMap hits;
        hits.insert(sword, "line");
        hits.insert(bow, "line");
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setHits(hits);
        QVERIFY(!changes.isEmpty());
        // A name under two types is a hit under both; a type without hits keeps its plain label.
        QCOMPARE(printTree(&model, testtext::TreeMarks::Bold),
                 QStringLiteral("БРОНЯ\n  щит\nКОЛЬЦО (1)\n  *меч\nОРУЖИЕ (2)\n  *лук\n  *меч\n"));
        const QModelIndex weapons = model.index(2, 0);
        QCOMPARE(model.hitCount(weapons), 2);
        // The type itself and the names' bytes stay as they were: a selection looks them up unchanged.
        QCOMPARE(model.itemType(weapons), std::string_view(bytes(QStringLiteral("ОРУЖИЕ"))));
        QCOMPARE(model.objectName(model.index(1, 0, weapons)), std::optional<std::string_view>(sword));
        QCOMPARE(model.objectName(weapons), std::nullopt);

        model.setHits(hoardex::ObjectMap()); // a search that found nothing
        QCOMPARE(printTree(&model, testtext::TreeMarks::Bold), plain);
        model.setHits(hits);
        model.clearHits();
        QCOMPARE(printTree(&model, testtext::TreeMarks::Bold), plain);
        // A refresh drops the marks; the caller sets them again if it wants them kept.
        model.setHits(hits);
        model.refresh(s.store);
        QCOMPARE(printTree(&model, testtext::TreeMarks::Bold), plain);
    }

    void marksKeepWhatTheViewShows() {
        Window w;
        w.openText(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\nОбъект 'лук', Тип предмета: ОРУЖИЕ y\n"));
        const QModelIndex sword = w.item(QStringLiteral("ОРУЖИЕ"), QStringLiteral("меч"));
        w.tree()->expand(sword.parent());
        w.tree()->setCurrentIndex(sword);
        const QString pane = w.pane();
        QSignalSpy currentChanges(w.tree()->selectionModel(), &QItemSelectionModel::currentChanged);
        hoardex::ObjectMap hits;
        const std::string bow = bytes(QStringLiteral("лук"));
        hits.insert(bow, "line");
        w.model->setHits(hits);
        w.model->clearHits();
        w.model->setHits(hits);
        QVERIFY(w.tree()->isExpanded(sword.parent()));
        QCOMPARE(w.tree()->currentIndex(), sword);
        QCOMPARE(currentChanges.count(), 0);
        QCOMPARE(w.pane(), pane);
        QCOMPARE(sword.parent().data().toString(), QStringLiteral("ОРУЖИЕ (1)"));
    }
};

QTEST_MAIN(TreeModelTest)
#include "model_treemodel_test.moc"
