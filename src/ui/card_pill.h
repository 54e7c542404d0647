#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <optional>

namespace kavrel {

/// A small rounded label drawn by hand (fill, border, text): cards are rebound while scrolling,
/// and changing its colours must not cost a style sheet's polish. Its text is plain text.
class CardPill final : public QWidget
{
public:
    static constexpr int defaultHeight = 24;
    static constexpr int sidePadding = 10;
    static constexpr int iconSize = 14;
    static constexpr int iconGap = 4;

    explicit CardPill(int height = defaultHeight, QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] const QString &text() const { return m_text; }
    void setColours(const QColor &fill, const QColor &foreground, const QColor &border);
    /// A small icon before the text (none: a null icon).
    void setIcon(const QIcon &icon);
    /// The text's own font, kept whatever the style sheets give the widget; none: the widget's font.
    void setTextFont(std::optional<QFont> font);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QIcon m_icon;
    QColor m_fill;
    QColor m_foreground;
    QColor m_border;
    std::optional<QFont> m_textFont;
};

} // namespace kavrel
