// The per-user profile under the application's own key: the default database path and the options.
// A copy carried on a stick keeps them in an ini file beside the executable instead.
#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "db/GameShape.h"

class Profile {
public:
    static constexpr const char* kOrganization = "Local AppWizard-Generated Applications";

    // applicationName: the executable's file name without its extension, so a renamed copy keeps its own setting.
    // portableFile: an ini file that takes the settings instead of the user's store (the registry on
    // Windows), with the same sections and entries; "" for the user's store.
    explicit Profile(QString applicationName, QString portableFile = {});

    static QString applicationNameFromExecutable();
    // <name>.ini beside the executable when that file is there, else "".
    static QString portableFileBesideExecutable(const QString& applicationName);
    // The user's store in this format from now on: the tests keep it in files on every platform.
    static void setUserFormat(QSettings::Format format);

    const QString& applicationName() const { return m_application; }
    bool portable() const { return m_portable != nullptr; }
    // Once, when the portable file's folder cannot be written: what to tell the user. From then on the
    // changes live in memory until the program ends. "" otherwise.
    QString takeUnwritableNotice() const;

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
    struct Portable;
    std::unique_ptr<QSettings> open() const;
    // The entry under "Options"; false when it could not be stored (then *where names the store).
    bool write(const QString& entry, const QVariant* value, QString* where) const;

    QString m_application;
    std::shared_ptr<Portable> m_portable;
};
