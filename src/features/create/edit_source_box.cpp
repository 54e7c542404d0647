#include "edit_source_box.h"

#include "app_style.h"
#include "app_theme.h"
#include "creation_icons.h"
#include "decoded_image_view.h"
#include "icons.h"
#include "text_block.h"
#include "widget_environment.h"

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

} // namespace

EditSourceBox::EditSourceBox(QWidget *parent)
    : QAbstractButton(parent),
      m_image(new DecodedImageView(this)),
      m_empty(new QWidget(this)),
      m_icon(new IconView(QIcon(), iconSide)),
      m_prompt(new TextBlock(TextRole::bodyLarge)),
      m_alsoDrop(new TextBlock(TextRole::bodySmall, kAlsoDrop))
{
    setObjectName(u"editSourceBox"_s);
    setFixedHeight(boxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_image->setFit(ImageFit::contain);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_prompt->setAlignment(Qt::AlignHCenter);
    m_prompt->setObjectName(u"editSourcePrompt"_s);
    m_alsoDrop->setAlignment(Qt::AlignHCenter);
    m_alsoDrop->setTone(TextTone::onSurfaceVariant);
    m_alsoDrop->setObjectName(u"editSourceAlsoDrop"_s);
    auto *column = new QVBoxLayout(m_empty);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addWidget(m_prompt);
    column->addWidget(m_alsoDrop);
    column->addStretch(1);
    refresh();
}

void EditSourceBox::setSource(const std::optional<QString> &path)
{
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
    m_prompt->setText(prompt);
    refresh();
}

QString EditSourceBox::prompt() const
{
    return m_prompt->text();
}

QSize EditSourceBox::sizeHint() const
{
    return {320, boxHeight};
}

void EditSourceBox::refresh()
{
    m_image->setVisible(m_source.has_value());
    m_empty->setVisible(!m_source);
    m_icon->setIcon(makeCreationIcon(CreationIcon::addPhoto, activeTheme().brand().accent, iconSide));
    if (m_source) {
        setAccessibleName(u"原图"_s);
        setAccessibleDescription(u"按空格键更换原图；"_s + kAlsoDrop);
    } else {
        setAccessibleName(m_prompt->text());
        setAccessibleDescription(kAlsoDrop);
    }
    update();
}

void EditSourceBox::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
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
    painter.setPen(QPen(isEnabled() ? accent : withOpacity(accent, 0.4), 1.5));
    painter.setBrush(withOpacity(accent, isDown() ? 0.12 : 0.06));
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    if (hasFocus())
        AppStyle::drawFocusRing(painter, QRectF(rect()), radius + AppTheme::focusRingSpace, theme.scheme().focusRing);
}

void EditSourceBox::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refresh();
}

void EditSourceBox::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace kavrel
