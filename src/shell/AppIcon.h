#pragma once

#include <QIcon>

namespace quillary::shell {

// The application's artwork at 16, 24, 32, 48, 64 and 256 pixels.
QIcon applicationIcon();

} // namespace quillary::shell
