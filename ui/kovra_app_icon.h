// The application's icon, the picture the desktop shows for Kovra's windows.
#pragma once

#include <QIcon>

namespace kovra::ui {

// The sizes the package installs into the icon theme (data/icons), from 16 to
// 256 pixels.
QIcon ApplicationIcon();

// The desktop entry's name without ".desktop", which is also the icon's name:
// the desktop matches running windows to the entry by it.
inline constexpr const char* kDesktopFileName = "org.kovra.Kovra";

}  // namespace kovra::ui
