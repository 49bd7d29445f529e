#include "app/text/SaveWhole.h"

#include <QSaveFile>

bool saveWhole(const QString& path, std::string_view bytes, QString* error) {
    QSaveFile file(path);
    const bool written =
        file.open(QIODevice::WriteOnly) &&
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
        file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}
