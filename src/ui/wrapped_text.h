#pragma once

#include <QFont>
#include <QStringList>

class QPainter;
class QRectF;

namespace kavrel {

/// Plain text broken into lines for painting within a width: at most `maxLines` lines (0: any
/// number), the last one cut with an ellipsis when the text goes on; lines `lineHeight` pixels apart
/// (0: the font's own line height). Breaks at word boundaries, or anywhere in a word that is too long
/// and between Chinese characters.
class WrappedText final
{
public:
    WrappedText() = default;
    WrappedText(const QString &text, const QFont &font, qreal width, qreal lineHeight = 0, int maxLines = 0);

    [[nodiscard]] const QStringList &lines() const { return m_lines; }
    [[nodiscard]] int lineCount() const { return static_cast<int>(m_lines.size()); }
    /// Whether the text was cut.
    [[nodiscard]] bool isElided() const { return m_elided; }
    [[nodiscard]] qreal lineHeight() const { return m_lineHeight; }
    [[nodiscard]] qreal height() const { return m_lineHeight * lineCount(); }
    /// The width of the widest line.
    [[nodiscard]] qreal width() const { return m_width; }

    /// The width `text` takes on one line per paragraph, i.e. without breaks of its own.
    [[nodiscard]] static qreal naturalWidth(const QString &text, const QFont &font);

    /// Draws the lines from the top of `rect` with the painter's pen, each placed by `alignment`
    /// (left, right or centred).
    void draw(QPainter &painter, const QRectF &rect, Qt::Alignment alignment) const;

private:
    QFont m_font;
    QStringList m_lines;
    qreal m_lineHeight = 0;
    qreal m_width = 0;
    bool m_elided = false;
};

} // namespace kavrel
