#pragma once

#include "brand_background.h"

class QWidget;

namespace kavrel {

class ThemeController;

/// `content` over the active skin's background, which follows every change of skin.
BrandBackground *followingBackground(const ThemeController &themes, QWidget *content);

/// `column` centred at most `maximumWidth` wide, scrolling vertically when the window is too low.
QWidget *scrollingColumn(QWidget *column, int maximumWidth);

/// Takes the keyboard focus away from a text field of `screen` (a tap outside the fields).
void dropTextFocus(QWidget *screen);

} // namespace kavrel
