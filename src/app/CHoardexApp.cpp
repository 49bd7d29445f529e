/*
 * Sets the application's identity, then runs the dialog until it closes.
 */
#include "app/CHoardexApp.h"

#include "app/CHoardexDlg.h"
#include "app/Profile.h"
#include "app/Prompts.h"

#include <QCoreApplication>

int CHoardexApp::InitInstance() {
    QCoreApplication::setOrganizationName(QString::fromLatin1(Profile::kOrganization));
    const Profile profile(Profile::applicationNameFromExecutable());
    QCoreApplication::setApplicationName(profile.applicationName());
    QCoreApplication::setApplicationVersion(QStringLiteral(HOARDEX_VERSION));

    // Declared before the dialog, as profile is, because the dialog keeps references to both and
    // must be destroyed first.
    RealPrompts prompts;
    CHoardexDlg dialog(prompts, profile);
    dialog.show();
    dialog.OnInitDialog();
    dialog.exec();
    return 0;
}
