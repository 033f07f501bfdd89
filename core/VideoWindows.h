#pragma once

class QWidget;

namespace kiroda {

// The owner controls of the three views, always handed on in this order.
struct VideoWindows {
    QWidget* whole = nullptr;
    QWidget* right = nullptr;
    QWidget* left = nullptr;
};

}  // namespace kiroda
