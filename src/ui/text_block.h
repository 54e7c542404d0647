#pragma once

#include "app_theme.h"
#include "wrapped_text.h"

#include <QWidget>

#include <array>
#include <optional>

namespace kavrel {

/// Theme colours for text.
enum class TextTone
{
    style,            ///< the text style's own colour
    primary,          ///< the primary colour
    error,            ///< the error colour
    onSurface,        ///< the on-surface colour
    onSurfaceVariant, ///< the on-surface-variant colour
    fieldLabel,       ///< the colour of text field labels
};

/// Plain text in one of the theme's text styles, wrapped to its width, with an exact line height
/// and an optional limit of lines (the last one cut with an ellipsis). It never reads its text as
/// rich text. Font and colour follow the theme.
class TextBlock final : public QWidget
{
    Q_OBJECT

public:
    explicit TextBlock(TextRole role, const QString &text = {}, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(TextBlock)

    void setText(const QString &text);
    [[nodiscard]] const QString &text() const { return m_text; }
    void setTone(TextTone tone);
    [[nodiscard]] TextTone tone() const { return m_tone; }
    /// A colour of its own (a skin's accent handed in), in place of the tone's; none for the tone's.
    void setColor(std::optional<QColor> color);
    /// At most this many lines; 0 for any number.
    void setMaximumLines(int lines);
    [[nodiscard]] int maximumLines() const { return m_maximumLines; }
    /// The line height as a multiple of the font size; 0 for the text style's own.
    void setLineHeight(qreal factor);
    /// Left (the default), right or centred lines.
    void setAlignment(Qt::Alignment alignment);
    /// Overrides the text style's font weight (0: the style's own).
    void setWeight(int weight);
    /// Overrides the text style's font size in pixels (0: the style's own).
    void setPixelSize(int pixels);

    /// The font and the colour the text is drawn with.
    [[nodiscard]] QFont textFont() const;
    [[nodiscard]] QColor textColor() const;
    /// The lines at the current width.
    [[nodiscard]] int lineCount() const;
    [[nodiscard]] bool isElided() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    /// The text broken into lines for `width`; valid until the next call.
    [[nodiscard]] const WrappedText &layoutFor(int width) const;
    [[nodiscard]] qreal lineHeightFor(const QFont &font) const;
    void changed();

    /// A text broken for one width with one font.
    struct Layout
    {
        int width = 0;
        QFont font;
        qreal lineHeight = 0;
        WrappedText text;
    };
    /// The layouts of the last two widths asked for (a layout asks for the width it would like and
    /// then gives one; a list binding its cards asks again and again), dropped when the text or
    /// its style changes. The font is compared at every use, as it follows the theme.
    mutable std::array<std::optional<Layout>, 2> m_layouts;
    mutable std::optional<std::pair<QFont, qreal>> m_naturalWidth;

    TextRole m_role;
    QString m_text;
    TextTone m_tone = TextTone::style;
    std::optional<QColor> m_color;
    int m_maximumLines = 0;
    qreal m_lineHeight = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    int m_weight = 0;
    int m_pixelSize = 0;
};

} // namespace kavrel
