#pragma once

class QWidget;

namespace kavrel {

/// Keeps `widget` out of what screen readers read: it reports itself invisible, with no name and
/// no text. For decoration, and for the parts of a group that is named as a whole. Qt itself has
/// no such setting (an empty accessible name is its default, and a label then reads its text).
void hideFromAccessibility(QWidget *widget);

} // namespace kavrel
