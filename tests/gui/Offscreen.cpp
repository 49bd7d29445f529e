// Every window test runs offscreen unless told otherwise, also when started by hand.
#include <QByteArray>
#include <QFileInfo>
#include <QtGlobal>

namespace {
const bool offscreen = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef Q_OS_WIN
    // Offscreen, Qt for Windows draws with FreeType from a font folder of its own, which it does not
    // ship. Under Wine (which passes no QT_ variable on) the Linux tests' own fonts, for their metrics.
    const char* dejavu = "Z:/usr/share/fonts/truetype/dejavu";
    if (!qEnvironmentVariableIsSet("QT_QPA_FONTDIR") && QFileInfo(QString::fromLatin1(dejavu)).isDir())
        qputenv("QT_QPA_FONTDIR", dejavu);
#endif
    return true;
}();
} // namespace
