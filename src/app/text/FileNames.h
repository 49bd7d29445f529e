#pragma once

#include <QFile>
#include <QString>
#include <filesystem>

// The open-file dialog's entry for every file, beside «Text Files (*.txt)». Elsewhere than on Windows "*.*" would
// hide the names without a dot, and the entry is the program's own, in Russian.
inline QString allFilesFilter() {
#ifdef Q_OS_WIN
    return QStringLiteral("All files (*.*)");
#else
    return QStringLiteral("Все файлы (*)");
#endif
}

// The entry for every file in the program's own dialogs (import, log).
inline QString russianAllFilesFilter() {
#ifdef Q_OS_WIN
    return QStringLiteral("Все файлы (*.*)");
#else
    return QStringLiteral("Все файлы (*)");
#endif
}

// A path from the window into the logic, never squeezed through code page 1251. A display that a remembered path
// gives (rememberPath) is that path again, byte for byte.
std::filesystem::path toFsPath(const QString& path);
// What a path from the logic shows in the window: on Linux a byte that is no UTF-8 shows as U+FFFD.
QString fromFsPath(const std::filesystem::path& path);
// A path the command line named: its display, which may not encode back to it (a name that is not valid UTF-8),
// stands for it from now on.
void rememberPath(const std::filesystem::path& path);
