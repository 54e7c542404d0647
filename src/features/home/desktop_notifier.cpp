/*
 * Shows desktop messages through one tray icon, made when a message first gets past canNotify()
 * and kept for later messages, while a withdrawal merely hides it.
 */
#include "desktop_notifier.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace kavrel {

TrayNotifier::TrayNotifier(QObject *parent) : DesktopNotifier(parent) {}

bool TrayNotifier::canNotify() const
{
    return QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

bool TrayNotifier::applicationActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void TrayNotifier::notify(const QString &title, const QString &text)
{
    if (!canNotify())
        return;
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        m_tray->setToolTip(title);
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, &DesktopNotifier::messageClicked);
    }
    // A withdrawal hides the icon, and Qt shows messages only for a visible one, so it is shown
    // again before each message.
    m_tray->show();
    m_tray->showMessage(title, text, QApplication::windowIcon());
}

void TrayNotifier::withdraw()
{
    if (m_tray)
        m_tray->hide();
}

} // namespace kavrel
