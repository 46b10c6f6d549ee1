// The current company's logo as a picture (the windows' form of
// LogotipoEmpresaBytes, SharedRoutines.h). Nothing when the company has no
// row or logo, when the bytes are no picture, or on any error; never throws.
// Any thread; the caller owns the image.
#pragma once

#include "plant/SharedRoutines.h"

#include <QImage>

#include <optional>

namespace zenir {

std::optional<QImage> LogotipoEmpresa(db::Database& database) noexcept;

}  // namespace zenir
