// Whether a file the program is asked to write (a CSV) may replace what stands at its path.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Why `path` is refused, or nothing: it is one of `guarded` (the database in use, another file loaded since the start,
// the default database), found by identity through any link or second name, or it stands but is no regular file (a
// folder, a device, a FIFO, which the save's rename would replace by a plain file).
std::optional<QString> refusedSaveTarget(const QString& path, const QStringList& guarded);
// Whether something stands at `path` that a save would replace.
bool saveTargetExists(const QString& path);
