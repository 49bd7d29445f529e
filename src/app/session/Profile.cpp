#include "app/session/Profile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString kSection = QStringLiteral("Options");
const QString kEntry = QStringLiteral("DefaultDB");
const QString kCaselessEntry = QStringLiteral("Caseless");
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
