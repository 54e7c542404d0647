#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace kavrel {

/// The line icons of the feedback screens, drawn on the 24-unit grid of the other icon sets.
enum class FeedbackIcon
{
    forum,  ///< two speech bubbles: a conversation with the administrators
    send,   ///< a paper plane: sending
    tag,    ///< a label: the kind of a submission
    folder, ///< a folder: its category
    reply,  ///< a curved arrow back: an answer
};

/// Draws `kind` in `color`, scaled to fit `box`.
void paintFeedbackIcon(QPainter &painter, FeedbackIcon kind, const QRectF &box, const QColor &color);

/// `kind` as an icon of `size` logical pixels (faded on disabled buttons).
[[nodiscard]] QIcon makeFeedbackIcon(FeedbackIcon kind, const QColor &color, int size);

} // namespace kavrel
