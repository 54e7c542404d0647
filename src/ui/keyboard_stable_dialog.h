#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace kavrel {

/// The outline of a dialog's panel.
struct DialogShape
{
    qreal radius = 24;
    qreal borderWidth = 0.8;
    /// The border is the primary colour at this opacity.
    qreal borderOpacity = 0.14;
};

/// The surface of a form dialog. It fills the area it is given and draws a panel anchored at the
/// top centre of it, `insets` away from its edges, holding the content: as wide as the content
/// allows (its maximum width) and as tall as it needs, up to the area's height. The panel's place
/// depends only on the area, never animates, and so stays put while the user types. Presses outside
/// the panel are left to the parent (a dialog route's barrier).
class KeyboardStableDialog final : public QWidget
{
    Q_OBJECT

public:
    using Shape = DialogShape;

    /// 18 at the sides, 24 at the top and bottom.
    static constexpr QMargins defaultInsets{18, 24, 18, 24};

    explicit KeyboardStableDialog(QWidget *content, QMargins insets = defaultInsets, Shape shape = {},
                                  QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(KeyboardStableDialog)

    [[nodiscard]] QWidget *content() const { return m_content; }
    [[nodiscard]] QMargins insets() const { return m_insets; }
    void setInsets(QMargins insets);
    [[nodiscard]] const Shape &shape() const { return m_shape; }
    void setShape(const Shape &shape);
    /// The panel, in this widget's coordinates.
    [[nodiscard]] QRect panelGeometry() const { return m_panel; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void relayout();
    [[nodiscard]] int contentHeightFor(int width) const;

    QPointer<QWidget> m_content;
    QMargins m_insets;
    Shape m_shape;
    QRect m_panel;
};

} // namespace kavrel
