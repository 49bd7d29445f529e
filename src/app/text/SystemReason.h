// The reasons the system and the logic give in English («rename: Permission denied»), in the window's Russian.
#pragma once

#include <QString>
#include <string_view>

// The step in front («rename: ») and the system's own error texts are put in Russian; any other part of the
// reason stays as it is, so nothing it says is lost.
QString systemReason(std::string_view reason);
QString systemReason(const QString& reason);
