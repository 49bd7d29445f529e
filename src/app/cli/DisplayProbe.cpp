#include "app/cli/DisplayProbe.h"

#include <QLibraryInfo>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <QFileInfo>
#include <dlfcn.h>
#endif

std::string shellQuoted(std::string_view argument) {
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-./:=+,@%").find(c) != std::string_view::npos;
    };
    if (!argument.empty() && std::all_of(argument.begin(), argument.end(), plain))
        return std::string(argument);
    std::string quoted = "'";
    for (const char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
namespace {

// The libraries Qt's own plugins open the display through, asked the same question first.
bool x11Opens() {
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!xcb)
        return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool opened = false;
    if (connect && hasError && disconnect) {
        int screen = 0;
        void* connection = connect(nullptr, &screen);
        opened = connection && hasError(connection) == 0;
        if (connection)
            disconnect(connection); // also a connection in error is freed this way
    }
    dlclose(xcb);
    return opened;
}

bool waylandOpens() {
    void* client = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!client)
        return false;
    using Connect = void* (*)(const char*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(client, "wl_display_connect"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(client, "wl_display_disconnect"));
    bool opened = false;
    if (connect && disconnect) {
        if (void* display = connect(nullptr)) {
            opened = true;
            disconnect(display);
        }
    }
    dlclose(client);
    return opened;
}

bool waylandPluginInstalled() {
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                             QStringLiteral("/platforms/libqwayland-generic.so"));
}

std::string reasonText() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland))
        return "переменная DISPLAY не задана";
    std::string reason = "не удалось открыть дисплей";
    if (display && *display)
        reason += std::string(" DISPLAY=") + shellQuoted(display);
    if (wayland && *wayland)
        reason += std::string(" WAYLAND_DISPLAY=") + shellQuoted(wayland);
    return reason;
}

} // namespace
#endif

std::optional<std::string> displayMissingMessage(const std::vector<std::string>& arguments) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const char* asked = std::getenv("QT_QPA_PLATFORM");
    const std::string platform = asked ? asked : "";
    if (platform.empty()) {
        if (x11Opens())
            return std::nullopt;
        if (waylandPluginInstalled() && waylandOpens()) {
            setenv("QT_QPA_PLATFORM", "wayland", 1);
            return std::nullopt;
        }
    } else if (platform.rfind("xcb", 0) == 0) {
        if (x11Opens())
            return std::nullopt;
    } else if (platform.rfind("wayland", 0) == 0) {
        if (waylandOpens())
            return std::nullopt;
    } else {
        return std::nullopt; // offscreen, vnc and the like need no display
    }
    std::string command = "xvfb-run -a";
    for (const std::string& argument : arguments)
        command += ' ' + shellQuoted(argument);
    return "Hoardex: нет графического дисплея (" + reasonText() +
           ").\n"
           "Запустите программу в сеансе рабочего стола или на виртуальном X-сервере:\n"
           "    " +
           command + "\n";
#else
    (void)arguments;
    return std::nullopt;
#endif
}
