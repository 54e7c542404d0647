#pragma once

#include <QPushButton>

namespace kavrel {

class ProgressRing;

/// A push button with an icon before its caption that, while busy, shows a small progress ring in
/// place of the icon (the caption stays) and takes no clicks.
class BusyIconButton final : public QPushButton
{
    Q_OBJECT

public:
    static constexpr int iconSide = 18;

    BusyIconButton(const QIcon &icon, const QString &text, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(BusyIconButton)

    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return m_busy; }
    /// Enables the button unless it is busy (a busy button stays disabled).
    void setAvailable(bool available);
    /// Replaces the icon shown while not busy.
    void setRestingIcon(const QIcon &icon);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refresh();
    void placeRing();

    ProgressRing *m_ring;
    QIcon m_icon;
    bool m_busy = false;
    bool m_available = true;
};

} // namespace kavrel
