#include "app/session/Profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

namespace {
const QString kSection = QStringLiteral("Options");
const QString kEntry = QStringLiteral("DefaultDB");
const QString kCaselessEntry = QStringLiteral("Caseless");
// One string a file, its shape's digit, a tab and the file's absolute path: a path cannot be a key of the
// settings, whose keys take '/' and '\\' for groups.
const QString kShapesEntry = QStringLiteral("GameShapes");

QString shapeKey(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

QSettings::Format userFormat = QSettings::NativeFormat;

bool canWriteIn(const QString& folder) {
    QTemporaryFile probe(folder + QStringLiteral("/.hoardex-probe-XXXXXX"));
    return probe.open();
}
} // namespace

// Shared by the copies of one profile: once the file's folder proves unwritable, every change stays here.
struct Profile::Portable {
    QString file;
    bool inMemory = false;
    bool told = false;
    // Entries changed in memory; an invalid value is one removed.
    QHash<QString, QVariant> changed;
};

Profile::Profile(QString applicationName, QString portableFile) : m_application(std::move(applicationName)) {
    if (portableFile.isEmpty())
        return;
    m_portable = std::make_shared<Portable>();
    m_portable->file = std::move(portableFile);
    m_portable->inMemory = !canWriteIn(QFileInfo(m_portable->file).absolutePath());
}

QString Profile::applicationNameFromExecutable() {
    const QString exe = QCoreApplication::applicationFilePath();
    const QString name = QFileInfo(exe).completeBaseName();
    return name.isEmpty() ? QStringLiteral("Hoardex") : name;
}

QString Profile::portableFileBesideExecutable(const QString& applicationName) {
    const QString file =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + applicationName + QStringLiteral(".ini");
    return QFileInfo(file).isFile() ? file : QString();
}

void Profile::setUserFormat(QSettings::Format format) {
    userFormat = format;
}

QString Profile::takeUnwritableNotice() const {
    if (!m_portable || !m_portable->inMemory || m_portable->told)
        return {};
    m_portable->told = true;
    return QStringLiteral("Не удалось записать настройки в %1: папка закрыта для записи.\n"
                          "Изменения настроек действуют до закрытия программы.")
        .arg(QDir::toNativeSeparators(m_portable->file));
}

std::unique_ptr<QSettings> Profile::open() const {
    auto settings = m_portable ? std::make_unique<QSettings>(m_portable->file, QSettings::IniFormat)
                               : std::make_unique<QSettings>(userFormat, QSettings::UserScope,
                                                             QString::fromLatin1(kOrganization), m_application);
    settings->beginGroup(kSection);
    return settings;
}

bool Profile::write(const QString& entry, const QVariant* value, QString* where) const {
    if (m_portable && m_portable->inMemory) {
        m_portable->changed.insert(entry, value ? *value : QVariant());
        return true;
    }
    const auto settings = open();
    if (value)
        settings->setValue(entry, *value);
    else
        settings->remove(entry);
    settings->endGroup();
    settings->sync();
    if (settings->status() == QSettings::NoError && settings->isWritable())
        return true;
    if (m_portable) {
        // Said once by takeUnwritableNotice(); the value holds until the program ends.
        m_portable->inMemory = true;
        m_portable->changed.insert(entry, value ? *value : QVariant());
        return true;
    }
    if (where)
        *where = settings->fileName();
    return false;
}

QVariant Profile::readOption(const QString& entry, const QVariant& fallback) const {
    if (m_portable) {
        const auto changed = m_portable->changed.constFind(entry);
        if (changed != m_portable->changed.constEnd())
            return changed->isValid() ? *changed : fallback;
    }
    return open()->value(entry, fallback);
}

bool Profile::hasOption(const QString& entry) const {
    if (m_portable) {
        const auto changed = m_portable->changed.constFind(entry);
        if (changed != m_portable->changed.constEnd())
            return changed->isValid();
    }
    return open()->contains(entry);
}

bool Profile::writeOption(const QString& entry, const QVariant& value) const {
    return write(entry, &value, nullptr);
}

void Profile::removeOption(const QString& entry) const {
    write(entry, nullptr, nullptr);
}

QString Profile::readDefaultDb() const {
    return readOption(kEntry, QString()).toString();
}

bool Profile::writeDefaultDb(const QString& path, QString* where) const {
    const QVariant value(path);
    return write(kEntry, &value, where);
}

bool Profile::readCaseless() const {
    return readOption(kCaselessEntry, false).toBool();
}

bool Profile::writeCaseless(bool on) const {
    const QVariant value(on);
    return write(kCaselessEntry, &value, nullptr);
}

std::optional<hoardex::GameShapeId> Profile::readGameShape(const QString& path) const {
    const QString key = shapeKey(path);
    for (const QString& entry : readOption(kShapesEntry).toStringList())
        if (entry.size() > 2 && entry.at(1) == QLatin1Char('\t') && entry.mid(2) == key)
            return entry.at(0).digitValue() == 2 ? hoardex::GameShapeId::Second : hoardex::GameShapeId::First;
    return std::nullopt;
}

bool Profile::writeGameShape(const QString& path, hoardex::GameShapeId shape) const {
    const QString key = shapeKey(path);
    QStringList entries;
    for (const QString& entry : readOption(kShapesEntry).toStringList())
        if (entry.mid(2) != key)
            entries.append(entry);
    // Stored as its number, 1 or 2, which the entries of earlier versions hold too.
    entries.append(QString::number(static_cast<int>(shape)) + QLatin1Char('\t') + key);
    return writeOption(kShapesEntry, entries);
}
