#include "window_geometry.h"

#include "preferences_store.h"
#include "ui_logging.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

const QString kGeometryKey = u"window_geometry"_s;

/// The title bar a system frame adds above the client area, before the window is shown and the
/// real frame is known.
QMargins expectedFrame(const QWidget &window)
{
    return {0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), 0, 0};
}

} // namespace

QRect fittedWindowGeometry(QSize preferred, QSize minimum, const QRect &available, const QMargins &frame)
{
    const QSize room = available.marginsRemoved(frame).size();
    const QSize size(std::max(minimum.width(), std::min(preferred.width(), room.width())),
                     std::max(minimum.height(), std::min(preferred.height(), room.height())));
    // Centred in the room left by the frame; a window larger than the screen keeps its top left on it.
    const QRect inner = available.marginsRemoved(frame);
    const QPoint topLeft(inner.left() + std::max(0, (inner.width() - size.width()) / 2),
                         inner.top() + std::max(0, (inner.height() - size.height()) / 2));
    return {topLeft, size};
}

WindowGeometryKeeper::WindowGeometryKeeper(QWidget &window, PreferencesStore &preferences, QSize preferred)
    : m_window(window), m_preferences(preferences), m_preferred(preferred)
{
}

void WindowGeometryKeeper::restore()
{
    if (restoreSaved())
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        m_window.resize(m_preferred);
        return;
    }
    m_window.setGeometry(fittedWindowGeometry(m_preferred, m_window.minimumSize(), screen->availableGeometry(),
                                              expectedFrame(m_window)));
}

bool WindowGeometryKeeper::restoreSaved()
{
    const QByteArray saved = QByteArray::fromBase64(m_preferences.text(kGeometryKey).toLatin1());
    if (saved.isEmpty())
        return false;
    // Qt puts a window whose screen is gone onto the primary screen, and one that would lie off
    // every screen or exceed its screen back inside the screen's available area.
    if (!m_window.restoreGeometry(saved)) {
        qCInfo(lcTheme) << "The saved window geometry could not be read; the window opens at its default place";
        return false;
    }
    return true;
}

void WindowGeometryKeeper::save()
{
    if (!m_preferences.setValue(kGeometryKey, QString::fromLatin1(m_window.saveGeometry().toBase64())))
        qCWarning(lcTheme) << "The window's size and position could not be stored";
}

} // namespace kavrel
