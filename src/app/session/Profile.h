// The per-user profile under the application's own key: the default database path and the options.
#pragma once

#include <QString>
#include <QVariant>
#include <optional>

#include "db/GameShape.h"

class Profile {
public:
    static constexpr const char* kOrganization = "Local AppWizard-Generated Applications";

    // applicationName: the executable's file name without its extension, so a renamed copy keeps its own setting.
    explicit Profile(QString applicationName);

    static QString applicationNameFromExecutable();

    const QString& applicationName() const { return m_application; }
    // "" when nothing is stored.
    QString readDefaultDb() const;
    // False when the value could not be stored; then *where names the store that failed.
    bool writeDefaultDb(const QString& path, QString* where) const;

    // The option «Без учёта регистра»; off when nothing is stored.
    bool readCaseless() const;
    bool writeCaseless(bool on) const;

    // The game shape chosen for a database file (by its absolute path), or nothing when none was chosen.
    std::optional<hoardex::GameShapeId> readGameShape(const QString& path) const;
    bool writeGameShape(const QString& path, hoardex::GameShapeId shape) const;

    // Any other entry under "Options" (the followed log's FollowLog, FollowAutoAdd, ...): `fallback` when
    // nothing is stored.
    QVariant readOption(const QString& entry, const QVariant& fallback = {}) const;
    bool hasOption(const QString& entry) const;
    bool writeOption(const QString& entry, const QVariant& value) const;
    void removeOption(const QString& entry) const;

private:
    QString m_application;
};
