#pragma once

#include <QFile>
#include <QString>
#include <filesystem>

// The open-file dialog's entry for every file. Here "*.*" would hide the names without a dot.
inline QString allFilesFilter() {
#ifdef Q_OS_WIN
    return QStringLiteral("All files (*.*)");
#else
    return QStringLiteral("All files (*)");
#endif
}

// A path from the window into the logic, never squeezed through code page 1251.
inline std::filesystem::path toFsPath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray local = QFile::encodeName(path);
    return std::filesystem::path(std::string(local.constData(), static_cast<std::size_t>(local.size())));
#endif
}
