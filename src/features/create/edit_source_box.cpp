/*
 * Shows the picture to edit, or a message in its place, inside one large button. The path and
 * three flags (available, preparing, drag hover) are the whole display state: setters and drag
 * handlers change them and call refresh(), which chooses the visible children and texts and
 * schedules a repaint of the frame. A press ends in the button's clicked signal and a drop in
 * pictureDropped. Neither changes the source here; that takes a call to setSource().
 */
#include "edit_source_box.h"

#include "app_style.h"
#include "app_theme.h"
#include "creation_icons.h"
#include "decoded_image_view.h"
#include "icons.h"
#include "progress_ring.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QDragEnterEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kInset = 8;
const QString kAlsoDrop = u"也可拖入图片，或按 Ctrl+V 粘贴"_s;
const QString kReleaseToUse = u"松开即可用作原图"_s;
const QString kPreparing = u"正在读取图片…"_s;
constexpr int kSpinnerSide = 32;

} // namespace

EditSourceBox::EditSourceBox(QWidget *parent)
    : QAbstractButton(parent),
      m_image(new DecodedImageView(this)),
      m_empty(new QWidget(this)),
      m_icon(new IconView(QIcon(), iconSide)),
      m_spinner(new ProgressRing(kSpinnerSide, 3)),
      m_prompt(new TextBlock(TextRole::bodyLarge)),
      m_alsoDrop(new TextBlock(TextRole::bodySmall, kAlsoDrop))
{
    setObjectName(u"editSourceBox"_s);
    setFixedHeight(boxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAcceptDrops(true);
    m_image->setFit(ImageFit::contain);
    // Both layers cover the button, so the mouse must pass through them for a click to press it.
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_prompt->setAlignment(Qt::AlignHCenter);
    m_prompt->setObjectName(u"editSourcePrompt"_s);
    m_alsoDrop->setAlignment(Qt::AlignHCenter);
    m_alsoDrop->setTone(TextTone::onSurfaceVariant);
    m_alsoDrop->setObjectName(u"editSourceAlsoDrop"_s);
    // The icon, spinner and texts were created without a parent; adding them to this layout makes
    // m_empty their owner.
    auto *column = new QVBoxLayout(m_empty);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addWidget(m_prompt);
    column->addWidget(m_alsoDrop);
    column->addStretch(1);
    refresh();
}

void EditSourceBox::setSource(const std::optional<QString> &path)
{
    // Compares paths, not contents: the same path again does not reload the picture.
    if (path == m_source)
        return;
    m_source = path;
    if (path)
        m_image->showFile(*path);
    else
        m_image->clear();
    refresh();
}

void EditSourceBox::setPrompt(const QString &prompt)
{
    m_pickPrompt = prompt;
    refresh();
}

QString EditSourceBox::prompt() const
{
    // Read from the stored text, since the label may be showing the drag or preparing message
    // instead.
    return m_pickPrompt;
}

void EditSourceBox::setAvailable(bool available)
{
    if (available == m_available)
        return;
    // Kept apart from isEnabled(), because a disabled widget would no longer receive drops.
    m_available = available;
    refresh();
}

void EditSourceBox::setPreparing(bool preparing)
{
    if (preparing == m_preparing)
        return;
    m_preparing = preparing;
    refresh();
}

QSize EditSourceBox::sizeHint() const
{
    return {320, boxHeight};
}

void EditSourceBox::refresh()
{
    // The picture gives way to the message while a drag hovers or a picture is being written.
    const bool message = !m_source || m_dragHover || m_preparing;
    m_image->setVisible(!message);
    m_empty->setVisible(message);
    m_icon->setIcon(makeCreationIcon(CreationIcon::addPhoto, activeTheme().brand().accent, iconSide));
    m_icon->setVisible(!m_preparing);
    m_spinner->setVisible(m_preparing);
    // A drag outranks preparing: when both hold, the release text stands under the spinner, which
    // follows m_preparing alone.
    m_prompt->setText(m_dragHover ? kReleaseToUse : m_preparing ? kPreparing : m_pickPrompt);
    m_alsoDrop->setVisible(!m_source && !m_dragHover && !m_preparing);
    // The accessible texts depend on the source alone, so a passing drag does not change them.
    if (m_source) {
        setAccessibleName(u"原图"_s);
        setAccessibleDescription(u"按空格键更换原图；"_s + kAlsoDrop);
    } else {
        setAccessibleName(m_pickPrompt);
        setAccessibleDescription(kAlsoDrop);
    }
    update();
}

void EditSourceBox::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // The two layers overlap and are placed by hand; at 320 by 200 the picture gets 304 by 184.
    m_image->setGeometry(rect().adjusted(kInset, kInset, -kInset, -kInset));
    m_empty->setGeometry(rect());
}

void EditSourceBox::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = activeTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = theme.brand().accent;
    const QRectF box = QRectF(rect()).adjusted(AppTheme::focusRingSpace, AppTheme::focusRingSpace,
                                               -AppTheme::focusRingSpace, -AppTheme::focusRingSpace);
    const bool available = isEnabled() && m_available;
    const qreal pen = m_dragHover ? 3 : 1.5;
    painter.setPen(QPen(available || m_dragHover ? accent : withOpacity(accent, 0.4), pen));
    painter.setBrush(withOpacity(accent, m_dragHover ? 0.16 : isDown() ? 0.12 : 0.06));
    // A stroke is centred on its path, so moving in by half the pen keeps the outer edge in place:
    // 0.75 normally, 1.5 during a drag.
    painter.drawRoundedRect(box.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), radius, radius);
    if (hasFocus())
        AppStyle::drawFocusRing(painter, QRectF(rect()), radius + AppTheme::focusRingSpace, theme.scheme().focusRing);
}

void EditSourceBox::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The icon is drawn in the skin's accent and must be made again when the palette changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refresh();
}

void EditSourceBox::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Takes the same route as a mouse click, so a disabled box does nothing.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace kavrel

namespace kavrel {

void EditSourceBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (!offeredPicture(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_dragHover = true;
    refresh();
}

void EditSourceBox::dragMoveEvent(QDragMoveEvent *event)
{
    // No second check is needed: Qt sends moves only after the enter event was accepted.
    event->acceptProposedAction();
}

void EditSourceBox::dragLeaveEvent(QDragLeaveEvent *event)
{
    QAbstractButton::dragLeaveEvent(event);
    m_dragHover = false;
    refresh();
}

void EditSourceBox::dropEvent(QDropEvent *event)
{
    // A drop comes without a leave event, so the hover state has to end here, even when the data
    // is then refused.
    m_dragHover = false;
    refresh();
    const std::optional<OfferedPicture> picture = offeredPicture(event->mimeData());
    if (!picture) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Emitted even while the box is unavailable; the receiver decides whether to take the picture.
    Q_EMIT pictureDropped(*picture);
}

} // namespace kavrel
