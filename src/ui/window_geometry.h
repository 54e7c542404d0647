#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace kavrel {

class PreferencesStore;

/// Where a window opens the first time: `preferred` shrunk to fit `available` (a screen's area
/// without task bars) once `frame` (the title bar and borders the system adds) is taken off, never
/// below `minimum`, and centred there. Returns the client-area rectangle.
[[nodiscard]] QRect fittedWindowGeometry(QSize preferred, QSize minimum, const QRect &available,
                                         const QMargins &frame = {});

/// Keeps a top-level window's size and position between runs in the preferences ("window_geometry").
/// `restore` puts the window where it was last closed (moved onto a connected screen when its own is
/// gone), and otherwise opens it at `preferred` fitted to the primary screen; `save` records it.
class WindowGeometryKeeper final
{
public:
    WindowGeometryKeeper(QWidget &window, PreferencesStore &preferences, QSize preferred);

    void restore();
    void save();

private:
    [[nodiscard]] bool restoreSaved();

    QWidget &m_window;
    PreferencesStore &m_preferences;
    QSize m_preferred;
};

} // namespace kavrel
