#include "app/text/FileNames.h"

#include <QHash>
#include <mutex>

namespace {

struct Remembered {
    std::mutex lock;
    QHash<QString, std::filesystem::path> paths;
};

Remembered& remembered() {
    static Remembered instance;
    return instance;
}

} // namespace

std::filesystem::path toFsPath(const QString& path) {
    {
        Remembered& known = remembered();
        const std::lock_guard<std::mutex> hold(known.lock);
        if (const auto found = known.paths.constFind(path); found != known.paths.constEnd())
            return *found;
    }
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray local = QFile::encodeName(path);
    return std::filesystem::path(std::string(local.constData(), static_cast<std::size_t>(local.size())));
#endif
}

QString fromFsPath(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

void rememberPath(const std::filesystem::path& path) {
    if (path.empty())
        return;
    Remembered& known = remembered();
    const std::lock_guard<std::mutex> hold(known.lock);
    known.paths.insert(fromFsPath(path), path);
}
