// LogotipoEmpresa as a picture, for the windows (built where Qt Gui is).
#include "plant/SharedRoutinesGui.h"

namespace zenir {

std::optional<QImage> LogotipoEmpresa(db::Database& database) noexcept {
    const std::optional<QByteArray> bytes = LogotipoEmpresaBytes(database);
    if (!bytes) return std::nullopt;
    QImage image;
    if (!image.loadFromData(*bytes)) return std::nullopt;
    return image;
}

}  // namespace zenir
