// The tree's order of names: the sort key table against Qt's Russian collator, on every byte and pair of bytes,
// on random names and on the generated lore's names; and the order with names the table leaves to the collator.
#include "GuiTestSupport.h"
#include "LoreGenerator.h"
#include "MarketLoreGenerator.h"
#include "app/model/RussianOrder.h"
#include "app/text/Cp1251.h"
#include "db/RussianSortKey.h"

#include <QCollator>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <numeric>
#include <random>

namespace {

// The names in the collator's order, byte order breaking ties: the order the tree must show.
std::vector<std::string> byCollator(std::vector<std::string> names) {
    const QCollator collator = russianCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (const std::string& name : names)
        keys.push_back(collator.sortKey(cp1251::decode(name)));
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = keys[a].compare(keys[b]);
        return c != 0 ? c < 0 : names[a] < names[b];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(names[i]));
    return sorted;
}

// The names the table gives a key, in the order of their keys (byte order breaking ties), and those it does not.
struct ByTable {
    std::vector<std::string> sorted;
    std::vector<std::string> left;
};
ByTable byTable(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, const std::string*>> keyed;
    ByTable out;
    for (const std::string& name : names) {
        std::string key;
        if (hoardex::appendRussianSortKey(name, key))
            keyed.emplace_back(std::move(key), &name);
        else
            out.left.push_back(name);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : *a.second < *b.second;
    });
    for (const auto& k : keyed)
        out.sorted.push_back(*k.second);
    return out;
}

std::vector<std::string> byRussianOrder(const std::vector<std::string>& names) {
    const std::vector<std::uint32_t> order =
        russianOrder(names.size(), [&](std::size_t i) { return std::string_view(names[i]); });
    std::vector<std::string> sorted;
    for (const std::uint32_t i : order)
        sorted.push_back(names[i]);
    return sorted;
}

QString show(const std::string& name) {
    return QStringLiteral("«%1» (%2)")
        .arg(cp1251::decode(name), QString::fromLatin1(QByteArray::fromStdString(name).toHex(' ')));
}

// The first place two orders part, for a readable failure.
QString firstDifference(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    if (actual.size() != expected.size())
        return QStringLiteral("%1 names against %2").arg(actual.size()).arg(expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
            return QStringLiteral("at %1: %2, the collator has %3 (then %4)")
                .arg(i)
                .arg(show(actual[i]), show(expected[i]), i + 1 < expected.size() ? show(expected[i + 1]) : QString());
    return QString();
}

// The table must order every name it takes exactly as the collator does.
void checkTableAgrees(const std::vector<std::string>& names) {
    ByTable table = byTable(names);
    const std::vector<std::string> expected = byCollator(table.sorted);
    QCOMPARE(firstDifference(table.sorted, expected), QString());
}

std::string bytes(const QString& text) {
    return toCp1251(text).toStdString();
}

} // namespace

class RussianOrderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Qt for Windows collates through the system, and Wine's CompareStringEx is not Windows': it is
        // no reference to hold the table to.
        if (underWine())
            QSKIP("Wine's collation is not Windows'");
    }

    void everyByteAndPairOfBytes() {
        std::vector<std::string> names;
        for (int a = 0; a < 256; ++a) {
            names.emplace_back(1, static_cast<char>(a));
            for (int b = 0; b < 256; ++b)
                names.push_back({static_cast<char>(a), static_cast<char>(b)});
        }
        checkTableAgrees(names);
        // Only the middle dot, which joins a preceding «l» into one letter, is left to the collator.
        QVERIFY(!byTable({std::string("\xB7")}).left.empty());
        QCOMPARE(byTable(names).left.size(), std::size_t(1 + 2 * 256 - 1)); // alone, before and after each byte
    }

    void randomNames() {
        // Words of letters, accents, numbers (with leading zeros, and long ones), spaces, signs and stray bytes.
        const std::string common = bytes(QStringLiteral("аеёжийклоуфчщъыьэюяАЕЁЖИЙКЛОЯ ЇїЎўҐґЂђ-.,()№…")) + "azAZ09" +
                                   std::string("\x01\x98\xA0\xAD\x85\xB9\x99", 7);
        std::mt19937 random(15);
        std::vector<std::string> names;
        for (int i = 0; i < 60000; ++i) {
            std::string name;
            const int length = 1 + static_cast<int>(random() % 10);
            for (int k = 0; k < length; ++k) {
                const auto pick = random() % 100;
                if (pick < 80)
                    name += common[random() % common.size()];
                else if (pick < 90)
                    name.append(1 + random() % 12, static_cast<char>('0' + random() % 10));
                else
                    name += static_cast<char>(random() % 256);
            }
            names.push_back(std::move(name));
        }
        checkTableAgrees(names);
    }

    void generatedLoreNames() {
        // Names of a large file of each generator, and of files far longer, whose names carry numbers.
        const hoardex::bench::LoreGenerator lore({});
        const hoardex::bench::MarketLoreGenerator market(1);
        const std::string object = bytes(QStringLiteral("Объект '"));
        std::vector<std::string> names;
        std::string line;
        for (std::uint64_t i = 0; i < 200000; ++i) {
            line.clear();
            const std::uint64_t index = i % 100000 < 70000 ? i % 100000 : i * 97;
            if (i >= 100000)
                market.appendLine(index, line);
            else if (!lore.appendLine(index, line))
                continue; // a noise line
            const std::size_t from = line.find(object) + object.size();
            names.push_back(line.substr(from, line.find('\'', from) - from));
        }
        QVERIFY(names.size() > 150000);
        checkTableAgrees(names);
        QCOMPARE(byTable(names).left.size(), std::size_t(0));
    }

    void sampleDatabaseNames() {
        QFile file(QStringLiteral(HOARDEX_EXAMPLES "/items.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::string object = bytes(QStringLiteral("Объект '"));
        std::vector<std::string> names;
        while (!file.atEnd()) {
            const std::string line = file.readLine().toStdString();
            const std::size_t at = line.find(object);
            if (at == std::string::npos)
                continue;
            const std::size_t from = at + object.size();
            names.push_back(line.substr(from, line.find('\'', from) - from));
        }
        QVERIFY(names.size() >= 10);
        checkTableAgrees(names);
    }

    // Names that differ only in letter case tie in the collation and go by their bytes, whatever order they come in.
    void tiesGoByTheirBytes() {
        std::vector<std::string> names = {bytes(QStringLiteral("меч")), bytes(QStringLiteral("Щит")),
                                          bytes(QStringLiteral("МЕЧ")), bytes(QStringLiteral("щит")),
                                          bytes(QStringLiteral("Меч"))};
        const std::vector<std::string> expected = {bytes(QStringLiteral("МЕЧ")), bytes(QStringLiteral("Меч")),
                                                   bytes(QStringLiteral("меч")), bytes(QStringLiteral("Щит")),
                                                   bytes(QStringLiteral("щит"))};
        QCOMPARE(firstDifference(byRussianOrder(names), expected), QString());
        std::reverse(names.begin(), names.end());
        QCOMPARE(firstDifference(byRussianOrder(names), expected), QString());
    }

    void namesTheTableLeavesJoinTheirPlaces() {
        // The middle dot and numbers too long for the table, with and without accents, among plain names.
        std::vector<std::string> names = {bytes(QStringLiteral("l·a")),
                                          bytes(QStringLiteral("la")),
                                          bytes(QStringLiteral("lb")),
                                          bytes(QStringLiteral("L·")),
                                          "l",
                                          bytes(QStringLiteral("ёж 123456789")),
                                          bytes(QStringLiteral("еж 2")),
                                          bytes(QStringLiteral("ёж 3")),
                                          bytes(QStringLiteral("еж 123456789")),
                                          bytes(QStringLiteral("меч")),
                                          "1" + std::string(300, '0'),
                                          "2",
                                          "1" + std::string(299, '0'),
                                          bytes(QStringLiteral("·")),
                                          ""};
        for (int i = 0; i < 200; ++i)
            names.push_back(bytes(QStringLiteral("лук ")) + std::to_string(i * 37 % 500));
        const std::vector<std::string> expected = byCollator(names);
        QCOMPARE(firstDifference(byRussianOrder(names), expected), QString());
        QVERIFY(byTable(names).left.size() >= 6);
    }
};

QTEST_MAIN(RussianOrderTest)
#include "model_russian_order_test.moc"
