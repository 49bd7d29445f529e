#include "app/session/Profile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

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
} // namespace

Profile::Profile(QString applicationName) : m_application(std::move(applicationName)) {}

QString Profile::applicationNameFromExecutable() {
    const QString exe = QCoreApplication::applicationFilePath();
    const QString name = QFileInfo(exe).completeBaseName();
    return name.isEmpty() ? QStringLiteral("Hoardex") : name;
}

QString Profile::readDefaultDb() const {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganization),
                       m_application);
    settings.beginGroup(kSection);
    return settings.value(kEntry, QString()).toString();
}

bool Profile::writeDefaultDb(const QString& path, QString* where) const {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganization),
                       m_application);
    settings.beginGroup(kSection);
    settings.setValue(kEntry, path);
    settings.endGroup();
    settings.sync();
    if (settings.status() == QSettings::NoError && settings.isWritable())
        return true;
    if (where)
        *where = settings.fileName();
    return false;
}

bool Profile::readCaseless() const {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganization),
                       m_application);
    settings.beginGroup(kSection);
    return settings.value(kCaselessEntry, false).toBool();
}

bool Profile::writeCaseless(bool on) const {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganization),
                       m_application);
    settings.beginGroup(kSection);
    settings.setValue(kCaselessEntry, on);
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError && settings.isWritable();
}

QVariant Profile::readOption(const QString& entry, const QVariant& fallback) const {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganization),
                       m_application);
    settings.beginGroup(kSection);
    return settings.value(entry, fallback);
}

bool Profile::hasOption(const QString& entry) const {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganization),
                       m_application);
    settings.beginGroup(kSection);
    return settings.contains(entry);
}

bool Profile::writeOption(const QString& entry, const QVariant& value) const {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganization),
                       m_application);
    settings.beginGroup(kSection);
    settings.setValue(entry, value);
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError && settings.isWritable();
}

void Profile::removeOption(const QString& entry) const {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganization),
                       m_application);
    settings.beginGroup(kSection);
    settings.remove(entry);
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
