#include "app/text/SaveTarget.h"

#include "app/text/FileNames.h"
#include "db/PlatformFile.h"

#include <QDir>
#include <vector>

std::optional<QString> refusedSaveTarget(const QString& path, const QStringList& guarded) {
    std::vector<std::filesystem::path> files;
    for (const QString& file : guarded)
        if (!file.isEmpty())
            files.push_back(toFsPath(file));
    std::size_t which = 0;
    const QString shown = QDir::toNativeSeparators(path);
    switch (hoardex::platform::checkWriteTarget(toFsPath(path), files, &which)) {
    case hoardex::platform::WriteTarget::Guarded:
        return QStringLiteral("Файл %1 — это база вещей %2, и CSV её не заменит. Выберите другое имя.")
            .arg(shown, QDir::toNativeSeparators(fromFsPath(files[which])));
    case hoardex::platform::WriteTarget::NotRegular:
        return QStringLiteral("%1 — не обычный файл (папка, устройство или канал), и CSV его не заменит. "
                              "Выберите другое имя.")
            .arg(shown);
    case hoardex::platform::WriteTarget::New:
    case hoardex::platform::WriteTarget::Regular:
        break;
    }
    return std::nullopt;
}

bool saveTargetExists(const QString& path) {
    return hoardex::platform::checkWriteTarget(toFsPath(path), {}) != hoardex::platform::WriteTarget::New;
}
