#pragma once

#include <QPushButton>
#include <QWidget>

class QVariantAnimation;

namespace kavrel {

/// An indeterminate progress spinner: an arc turning once a second, in the theme's primary colour
/// unless told otherwise. It turns only while visible.
class BusySpinner final : public QWidget
{
    Q_OBJECT

public:
    explicit BusySpinner(int diameter = 28, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(BusySpinner)

    /// The arc's colour; invalid for the theme's primary colour.
    void setColor(const QColor &color);
    [[nodiscard]] bool isSpinning() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    QColor m_color;
    QVariantAnimation *m_turn;
};

/// A push button that, while busy, shows a small spinner instead of its caption and takes no clicks.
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

    BusySpinner *m_spinner;
    bool m_busy = false;
    bool m_available = true;
};

} // namespace kavrel
