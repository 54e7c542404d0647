#pragma once

#include <functional>
#include <initializer_list>

#include <QIcon>
#include <QPainterPath>
#include <QPen>
#include <QWidget>

class QPainter;

namespace kavrel {

class AppTheme;

/// The small line icons the shared widgets draw themselves, on a 24-unit grid.
enum class IconKind
{
    eye,
    eyeOff,
    chevronDown,
    chevronUp,
    check,
    info,
    error,
    arrowBack
};

/// The theme colours an icon can take.
enum class IconTone
{
    primary,
    error,
    onSurface,
    muted
};

/// The colour of `tone` in `theme`.
[[nodiscard]] QColor iconColor(const AppTheme &theme, IconTone tone);

/// Draws `kind` in `color`, scaled to fit `box`.
void paintIcon(QPainter &painter, IconKind kind, const QRectF &box, const QColor &color);

/// Saves `painter` and maps the 24-unit grid of the line icons onto the square centred in `box`,
/// antialiased and without a brush; returns the line icons' pen in `color`. The caller draws on
/// the grid and restores the painter.
[[nodiscard]] QPen beginGridIcon(QPainter &painter, const QRectF &box, const QColor &color);

/// The open path through `points`, for stroking line icons.
[[nodiscard]] QPainterPath polylinePath(std::initializer_list<QPointF> points);

/// An icon of `size` logical pixels that `paint` draws (on a transparent square of that size),
/// sharp at device pixel ratios 1 and 2.
[[nodiscard]] QIcon paintedIcon(int size, const std::function<void(QPainter &)> &paint);
/// The same, with the shape faded for disabled buttons.
[[nodiscard]] QIcon paintedIconFadingWhenDisabled(int size, const std::function<void(QPainter &)> &paint);

/// The icon `make` draws for `family`, `kind`, `color` and `size`: made at the first call and
/// handed out again after that (a few hundred are kept). Lists draw the same icons on every card
/// they bind; one icon object means one drawing and one scaled pixmap in Qt's pixmap cache, not a
/// new one at every bind.
[[nodiscard]] QIcon sharedIcon(const char *family, int kind, const QColor &color, int size,
                               const std::function<QIcon()> &make);

/// `kind` drawn in `color` at `size` logical pixels, sharp at device pixel ratios 1 and 2.
[[nodiscard]] QIcon makeIcon(IconKind kind, const QColor &color, int size);

/// `icon` at `size`, its shape filled with `color` (for one-colour icons from the assets).
[[nodiscard]] QPixmap tintedPixmap(const QIcon &icon, QSize size, const QColor &color,
                                   qreal devicePixelRatio);

/// An icon of a fixed size in a theme colour: one of the drawn icons, or a one-colour icon tinted.
/// It follows the theme.
class IconView final : public QWidget
{
    Q_OBJECT

public:
    IconView(IconKind kind, int size, IconTone tone = IconTone::primary, QWidget *parent = nullptr);
    IconView(const QIcon &icon, int size, IconTone tone = IconTone::primary, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(IconView)

    void setKind(IconKind kind);
    void setIcon(const QIcon &icon);
    void setTone(IconTone tone);
    [[nodiscard]] IconTone tone() const { return m_tone; }
    [[nodiscard]] IconKind kind() const { return m_kind; }
    [[nodiscard]] int iconSize() const { return m_size; }

    [[nodiscard]] QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IconKind m_kind = IconKind::info;
    QIcon m_icon;
    int m_size;
    IconTone m_tone;
};

} // namespace kavrel
