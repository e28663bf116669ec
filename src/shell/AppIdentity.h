#pragma once

namespace quillary::shell {

// Names the running application, right after the QApplication is made. Desktops match a window
// with its launcher by the application id (com.quillary.app): it is the application name, so the
// class of WM_CLASS on X11, and the desktop file name, so the app id on Wayland. People see and
// hear the display name, "Квиллари": in window titles and, through the accessibility interface,
// as the application's name (which Qt would otherwise take from the application name).
void setApplicationIdentity();

} // namespace quillary::shell
