// The per-user profile: one value, the default database path, under the application's own key.
#pragma once

#include <QString>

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

private:
    QString m_application;
};
