#pragma once

#include <QPushButton>

namespace kavrel {

class ProgressRing;

/// A push button that, while busy, shows a small progress ring instead of its caption and takes
/// no clicks.
class BusyButton final : public QPushButton
{
    Q_OBJECT

public:
    explicit BusyButton(const QString &text, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(BusyButton)

    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return m_busy; }
    /// Enables the button unless it is busy (a busy button stays disabled).
    void setAvailable(bool available);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    ProgressRing *m_ring;
    bool m_busy = false;
    bool m_available = true;
};

} // namespace kavrel
