/*
 * Breaks plain text into finished line strings once, in the constructor, so that painting only has
 * to position them. QTextLayout chooses the break positions, while QFontMetricsF measures the
 * resulting strings for width, eliding and alignment. Drawing uses the font and line height kept
 * from construction, so a change of font, text or width needs a new object.
 */
#include "wrapped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace kavrel {

namespace {

QString withLineSeparators(QString text)
{
    // QTextLayout breaks at the line separator character, not at a newline. The pair must go
    // first, or "\r\n" would become two breaks.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return text;
}

QString trimmedEnd(QString line)
{
    // Trailing blanks and the break character would otherwise widen the line and shift
    // right-aligned or centred text.
    while (!line.isEmpty() && (line.back().isSpace() || line.back() == QChar::LineSeparator))
        line.chop(1);
    return line;
}

} // namespace

WrappedText::WrappedText(const QString &text, const QFont &font, qreal width, qreal lineHeight, int maxLines)
    : m_font(font)
{
    const QFontMetricsF metrics(font);
    m_lineHeight = lineHeight > 0 ? lineHeight : metrics.height();
    // Keeps the wrapping width positive when a widget has no width yet.
    width = qMax<qreal>(width, 1);
    if (text.isEmpty())
        return;

    const QString source = withLineSeparators(text);
    QTextLayout layout(source, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart();
        // With maxLines 3 this is reached once two lines are stored; with 1, at the first line.
        if (maxLines > 0 && m_lines.size() == maxLines - 1) {
            // The last line allowed: the rest of the text on one line, cut when it does not fit.
            // Forced breaks in it become spaces: nothing is lost when it all fits.
            QString rest = source.mid(start);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            rest = trimmedEnd(rest);
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
            m_elided = shown != rest;
            m_lines.append(shown);
            break;
        }
        m_lines.append(trimmedEnd(source.mid(start, line.textLength())));
    }
    layout.endLayout();
    for (const QString &line : std::as_const(m_lines))
        m_width = qMax(m_width, metrics.horizontalAdvance(line));
}

qreal WrappedText::naturalWidth(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    // Empty text splits into one empty paragraph and gives 0.
    for (const QString &paragraph : withLineSeparators(text).split(QChar::LineSeparator))
        widest = qMax(widest, metrics.horizontalAdvance(paragraph));
    return widest;
}

void WrappedText::draw(QPainter &painter, const QRectF &rect, Qt::Alignment alignment) const
{
    const QFontMetricsF metrics(m_font);
    painter.save();
    painter.setFont(m_font);
    qreal top = rect.top();
    for (const QString &line : m_lines) {
        const qreal advance = metrics.horizontalAdvance(line);
        qreal x = rect.left();
        if (alignment & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - advance) / 2;
        else if (alignment & Qt::AlignRight)
            x = rect.right() - advance;
        // Centres the font's height within the line: line height 24, font height 16 and ascent 12
        // put the baseline 4 + 12 = 16 below the top.
        const qreal baseline = top + (m_lineHeight - metrics.height()) / 2 + metrics.ascent();
        painter.drawText(QPointF(x, baseline), line);
        top += m_lineHeight;
    }
    painter.restore();
}

} // namespace kavrel
