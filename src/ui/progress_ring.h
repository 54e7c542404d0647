#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace kavrel {

/// A small indeterminate progress ring: an arc turning round while the ring is shown. With reduced
/// motion the arc stands still. Its colour is the theme's primary unless one is given.
class ProgressRing final : public QWidget
{
    Q_OBJECT

public:
    ProgressRing(int diameter, qreal stroke, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ProgressRing)

    void setColor(std::optional<QColor> color);
    [[nodiscard]] QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_diameter;
    qreal m_stroke;
    std::optional<QColor> m_color;
    QVariantAnimation *m_turn;
    qreal m_angle = 0;
};

} // namespace kavrel
