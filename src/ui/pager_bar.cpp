/*
 * Builds a centred row of two buttons around a text and turns clicks into page requests. A click
 * does not change the page by itself: the owner reacts to the signal and calls setPage, which sets
 * the buttons and the text together. The chosen look decides how the buttons are made and whether
 * theme changes need fresh icons.
 */
#include "pager_bar.h"

#include "app_bar_button.h"
#include "app_theme.h"
#include "media_icons.h"
#include "widget_environment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace kavrel {

namespace {

QAbstractButton *pagerButton(const QString &name, const QString &objectName, PagerBar::Look look)
{
    QAbstractButton *button = nullptr;
    if (look == PagerBar::Look::icons) {
        button = appBarButton(name, objectName);
    } else {
        auto *push = new QPushButton(name);
        setButtonKind(push, ButtonKind::outlined);
        // Lets Enter press the button while it has the focus inside a dialog.
        push->setAutoDefault(true);
        button = push;
    }
    button->setObjectName(objectName);
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

PagerBar::PagerBar(const QString &objectPrefix, Look look, Caption caption, QWidget *parent)
    : QWidget(parent),
      m_look(look),
      m_caption(std::move(caption)),
      m_previous(pagerButton(QStringLiteral("上一页"), objectPrefix + QStringLiteral("Previous"), look)),
      m_next(pagerButton(QStringLiteral("下一页"), objectPrefix + QStringLiteral("Next"), look)),
      m_label(new QLabel)
{
    setObjectName(objectPrefix + QStringLiteral("Pager"));
    m_label->setObjectName(objectPrefix + QStringLiteral("PageLabel"));
    m_label->setTextFormat(Qt::PlainText);
    setTextStyle(m_label, TextRole::bodyMedium);
    connect(m_previous, &QAbstractButton::clicked, this, &PagerBar::previousRequested);
    connect(m_next, &QAbstractButton::clicked, this, &PagerBar::nextRequested);

    // The buttons and label were created without a parent; adding them to this layout makes them
    // children of the bar, which then deletes them.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addStretch(1);
    row->addWidget(m_previous);
    row->addWidget(m_label);
    row->addWidget(m_next);
    row->addStretch(1);
    applyIcons();
    // Runs the caption function during construction, so it must be callable by then and whatever
    // it refers to must already exist.
    setPage(1, 1, false);
}

void PagerBar::setPage(int page, int total, bool busy)
{
    // Page 1 of 1 disables both buttons, and page 2 of 3 enables both unless busy.
    m_previous->setEnabled(!busy && page > 1);
    m_next->setEnabled(!busy && page < total);
    m_label->setText(m_caption(page, total));
}

void PagerBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyIcons();
}

void PagerBar::applyIcons()
{
    if (m_look != Look::icons)
        return;
    // The colour is painted into the icons, so a new palette or style shows only after they are
    // made again.
    const QColor colour = activeTheme().scheme().onSurface;
    m_previous->setIcon(makeMediaIcon(MediaIcon::previous, colour, 22));
    m_next->setIcon(makeMediaIcon(MediaIcon::next, colour, 22));
}

} // namespace kavrel
