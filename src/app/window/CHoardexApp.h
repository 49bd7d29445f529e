#pragma once

#include <QTranslator>

class QLocale;

// Start-up: Qt's own texts in the user's language, the profile's location, the main window run
// modally, and nothing saved at exit.
class CHoardexApp {
public:
    // `startFile`: a database to open as «Открыть» does, in place of the default one; empty for none.
    int InitInstance(const QString& startFile = {});
    // Qt's own texts (the file dialog, standard buttons, the edit controls' menus) in the language of
    // `locale`, for as long as this object lives; false when Qt has no translation for it. The
    // window's own texts are Russian whatever the language.
    bool loadQtTranslations(const QLocale& locale);

private:
    QTranslator m_qtTranslator;
};
