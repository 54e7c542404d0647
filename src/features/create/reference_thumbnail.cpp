/*
 * Draws a square button whose look and behaviour follow from one setter. The picture and its marks
 * are two child widgets stacked over the button, both letting the mouse through, so a press still
 * reaches the button itself. setPicture decides which children show and whether the button is
 * enabled; the button's own painting adds the frame, and the placeholder when there is no path.
 */
#include "reference_thumbnail.h"

#include "app_theme.h"
#include "creation_icons.h"
#include "decoded_image_view.h"
#include "widget_environment.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kStripHeight = 18;
constexpr int kBadge = 18;
// The marks over a picture are the same in every skin, as the image viewer's: white on a dark veil.
const QColor kVeil(0, 0, 0, 150);
const QColor kMark(255, 255, 255);

/// The marks of a picture that opens, drawn over the picture: the "详情" strip and the expand badge.
class OpenMarks final : public QWidget
{
public:
    explicit OpenMarks(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()), ReferenceThumbnail::radius, ReferenceThumbnail::radius);
        // Clipped to the thumbnail's rounding, or the strip's lower corners would stick out past
        // the picture.
        painter.setClipPath(frame);
        const QRectF strip(0, height() - kStripHeight, width(), kStripHeight);
        painter.fillRect(strip, kVeil);
        painter.setPen(kMark);
        QFont font = activeTheme().textStyle(TextRole::bodySmall).font;
        font.setPixelSize(11);
        painter.setFont(font);
        painter.drawText(strip, Qt::AlignCenter, u"详情"_s);
        // At a side of 64 the badge covers x 42 to 60 and y 4 to 22, and its icon keeps 10 by 10
        // after the inset of 4.
        const QRectF badge(width() - kBadge - 4, 4, kBadge, kBadge);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kVeil);
        painter.drawEllipse(badge);
        paintCreationIcon(painter, CreationIcon::expand, badge.adjusted(4, 4, -4, -4), kMark);
    }
};

} // namespace

ReferenceThumbnail::ReferenceThumbnail(QWidget *parent)
    : QAbstractButton(parent), m_image(new DecodedImageView(this)), m_marks(new OpenMarks(this))
{
    setObjectName(u"referenceThumbnail"_s);
    setFixedSize(side, side);
    m_image->setGeometry(rect());
    m_image->setFit(ImageFit::cover);
    m_image->setBorderRadius(radius);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_image->lower();
    m_marks->setGeometry(rect());
    m_marks->raise();
    // m_path is already empty here, so this loads and clears nothing but still sets the
    // visibility, the enabled state and the accessible name for no picture.
    setPicture(std::nullopt, false);
}

void ReferenceThumbnail::setPicture(const std::optional<QString> &path, bool opens)
{
    // Opening needs a path, so asking for it without one leaves the button disabled.
    m_opens = path && opens;
    // The same path again keeps the image already loaded, while the opening state below is still
    // applied.
    if (path != m_path) {
        m_path = path;
        if (path)
            m_image->showFile(*path);
        else
            m_image->clear();
    }
    m_image->setVisible(path.has_value());
    m_marks->setVisible(m_opens);
    setEnabled(m_opens);
    setFocusPolicy(m_opens ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(m_opens ? u"参考图详情"_s : path ? u"当前原图"_s : u"未选择参考图"_s);
    update();
}

void ReferenceThumbnail::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = activeTheme().scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The half-pixel inset centres the one-pixel pen on whole pixels.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (!m_path) {
        painter.fillPath(frame, withOpacity(scheme.primary, 0.08));
        painter.setPen(QPen(withOpacity(scheme.outline, 0.6), 1));
        painter.drawPath(frame);
        // An inset of 18 on each side leaves a 28 by 28 icon.
        paintCreationIcon(painter, CreationIcon::imageSearch, QRectF(rect()).adjusted(18, 18, -18, -18),
                          withOpacity(scheme.primary, 0.8));
        return;
    }
    // The picture is the child view, the marks of a picture that opens another child over it.
    painter.setPen(QPen(withOpacity(scheme.outline, 0.5), 1));
    painter.drawPath(frame);
}

} // namespace kavrel
