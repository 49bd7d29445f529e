// Every window test runs offscreen unless told otherwise, also when started by hand.
#include <QByteArray>
#include <QtGlobal>

namespace {
const bool offscreen = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();
} // namespace
