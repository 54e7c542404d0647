#pragma once

#include "icons.h"

#include <QPointer>
#include <QWidget>

namespace kavrel {

class TextBlock;

/// A titled panel inside a page, as wide as its place: surface colour at 86 %, a border of the
/// outline-variant colour at 50 %, corners 20, inner margin 16. A header row with the icon (21, in
/// the primary colour) and the title (title-medium, bold), the subtitle under it when there is one
/// (body-small, on-surface-variant colour, line height 1.5), then the child, 16 below.
class FrontendSection final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int padding = 16;
    static constexpr int cornerRadius = 20;
    static constexpr int iconSize = 21;
    static constexpr int childSpacing = 16;

    FrontendSection(const QString &title, IconKind icon, QWidget *child, const QString &subtitle = {},
                    QWidget *parent = nullptr);
    /// With a one-colour icon of the assets, tinted in the primary colour.
    FrontendSection(const QString &title, const QIcon &icon, QWidget *child, const QString &subtitle = {},
                    QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FrontendSection)

    [[nodiscard]] QString title() const;
    void setTitle(const QString &title);
    [[nodiscard]] QString subtitle() const;
    void setSubtitle(const QString &subtitle);
    [[nodiscard]] QWidget *child() const { return m_child; }
    [[nodiscard]] IconView *iconView() const { return m_icon; }

    /// Draws the section's panel (fill, border and corners) over `rect`.
    static void paintPanel(QPainter &painter, const QRect &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build(const QString &title, QWidget *child, const QString &subtitle);

    IconView *m_icon;
    TextBlock *m_title = nullptr;
    TextBlock *m_subtitle = nullptr;
    QPointer<QWidget> m_child;
};

} // namespace kavrel
