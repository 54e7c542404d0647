#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;

namespace kavrel {

/// Where the application tells the user about something while its window is in the background:
/// a message of the desktop, and whether the application is the active one. Tests put a stand-in
/// that records the messages and sets whether the application is active.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    ~DesktopNotifier() override = default;
    Q_DISABLE_COPY_MOVE(DesktopNotifier)

    /// Whether the desktop can show a message (a tray that shows messages exists).
    [[nodiscard]] virtual bool canNotify() const = 0;
    /// Whether the application is the one the user works with.
    [[nodiscard]] virtual bool applicationActive() const = 0;
    /// Shows a message; clicking it tells messageClicked().
    virtual void notify(const QString &title, const QString &text) = 0;
    /// The window is active again: whatever the message left on the desktop goes.
    virtual void withdraw() = 0;

Q_SIGNALS:
    void messageClicked();

protected:
    explicit DesktopNotifier(QObject *parent = nullptr) : QObject(parent) {}
};

/// The desktop's tray: an icon with the application's icon, shown for a message and hidden once
/// withdrawn. Where the desktop has no tray, or its tray shows no messages (and offscreen), it
/// shows nothing.
class TrayNotifier final : public DesktopNotifier
{
    Q_OBJECT

public:
    explicit TrayNotifier(QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(TrayNotifier)

    [[nodiscard]] bool canNotify() const override;
    [[nodiscard]] bool applicationActive() const override;
    void notify(const QString &title, const QString &text) override;
    void withdraw() override;

private:
    QSystemTrayIcon *m_tray = nullptr; // made at the first message
};

} // namespace kavrel
