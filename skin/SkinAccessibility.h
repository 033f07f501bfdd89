#pragma once

namespace kiroda {

// Tells screen readers what the skin's controls are (through Qt's accessibility, which
// the desktop reaches over AT-SPI): a latched button as checked or pressed, or by the
// name its pressed face shows; a caption as the label of its button; the volume slider
// taking a value as the user's choice; and a window's open popup menus among its
// children. Safe to call again; the skin's controls call it when they are made.
void InstallSkinAccessibility();

}  // namespace kiroda
