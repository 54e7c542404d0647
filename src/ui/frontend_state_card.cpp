/*
 * Shows a centred icon, title, message and optional button on a rounded card. The constructor
 * creates all the parts once, and the setters later change only their content, tone or visibility.
 * The button's click handler is connected once as well and looks up m_action at each click, so
 * replacing or clearing the action needs no reconnecting.
 */
#include "frontend_state_card.h"

#include "overlay_support.h"

#include "app_theme.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

QString FrontendStateCard::defaultActionLabel()
{
    return u"重试"_s;
}

FrontendStateCard::FrontendStateCard(const QString &title, const QString &message, IconKind icon,
                                     QWidget *parent)
    : QWidget(parent), m_icon(new IconView(icon, iconSize, IconTone::primary))
{
    setObjectName(u"frontendStateCard"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);

    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addSpacing(12);

    m_title = new TextBlock(TextRole::titleMedium, title);
    m_title->setObjectName(u"stateTitle"_s);
    m_title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_title);

    m_message = new TextBlock(TextRole::bodyMedium, message);
    m_message->setObjectName(u"stateMessage"_s);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setLineHeight(1.5);
    m_message->setVisible(!message.isEmpty());
    layout->addSpacing(8);
    layout->addWidget(m_message);

    m_button = new QPushButton;
    m_button->setObjectName(u"stateAction"_s);
    setButtonKind(m_button, ButtonKind::outlined);
    m_button->hide();
    connect(m_button, &QPushButton::clicked, this, [this] {
        // Listeners run before the stored action, and m_action is tested after them. One that
        // calls clearAction() directly from the signal therefore keeps the action from running.
        Q_EMIT actionTriggered();
        if (m_action)
            m_action();
    });
    // The gap is a layout item of its own, so it stays while the button is hidden.
    layout->addSpacing(16);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
}

QString FrontendStateCard::title() const
{
    return m_title->text();
}

void FrontendStateCard::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString FrontendStateCard::message() const
{
    return m_message->text();
}

void FrontendStateCard::setMessage(const QString &message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

void FrontendStateCard::setIcon(IconKind icon)
{
    m_icon->setKind(icon);
}

void FrontendStateCard::setIcon(const QIcon &icon)
{
    m_icon->setIcon(icon);
}

void FrontendStateCard::setAction(std::function<void()> action, const QString &label)
{
    // An empty function still shows the button; a click then only emits actionTriggered().
    m_action = std::move(action);
    m_button->setText(label.isEmpty() ? defaultActionLabel() : label);
    m_button->show();
}

void FrontendStateCard::clearAction()
{
    m_action = nullptr;
    m_button->hide();
}

// Only the icon's tone changes here. The announcement is made in showEvent(), so the flag has to
// be set before the card appears for that appearance to be announced.
void FrontendStateCard::setError(bool error)
{
    m_error = error;
    m_icon->setTone(error ? IconTone::error : IconTone::primary);
}

void FrontendStateCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_error) {
        announceAlert(this); // an error state is announced each time it appears
    }
}

void FrontendStateCard::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = activeTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Nothing is stroked along the edge, so the path can use the full rectangle without a
    // half-pixel inset.
    card.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(card, withOpacity(theme.scheme().surface, 0.88));
}

} // namespace kavrel
