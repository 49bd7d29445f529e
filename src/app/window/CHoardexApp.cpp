#include "app/window/CHoardexApp.h"

#include "app/dialogs/Prompts.h"
#include "app/session/Profile.h"
#include "app/widgets/Legible.h"
#include "app/window/CHoardexDlg.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

bool CHoardexApp::loadQtTranslations(const QLocale& locale) {
    // Qt's own folder, or the one a deployed program carries beside itself.
    for (const QString& folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                  QCoreApplication::applicationDirPath() + QStringLiteral("/translations")})
        if (m_qtTranslator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder))
            return QCoreApplication::installTranslator(&m_qtTranslator);
    return false;
}

int CHoardexApp::InitInstance(const QString& startFile) {
    loadQtTranslations(QLocale::system());
    keepTitlesWhole(QCoreApplication::instance());
    QCoreApplication::setOrganizationName(QString::fromLatin1(Profile::kOrganization));
    const QString name = Profile::applicationNameFromExecutable();
    const Profile profile(name, Profile::portableFileBesideExecutable(name));
    QCoreApplication::setApplicationName(profile.applicationName());
    QCoreApplication::setApplicationVersion(QStringLiteral(HOARDEX_VERSION));

    RealPrompts prompts;
    CHoardexDlg dialog(prompts, profile);
    dialog.show();
    dialog.OnInitDialog(startFile);
    dialog.exec();
    return 0;
}
