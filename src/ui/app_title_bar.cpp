#include "app_title_bar.h"

#include "app_theme.h"
#include "icons.h"
#include "page_stack.h"
#include "widget_environment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>

namespace kavrel {

namespace {

constexpr int kBarHeight = 56;
constexpr int kIconSize = 22;

} // namespace

AppTitleBar::AppTitleBar(const QString &title, Kind kind, QWidget *parent)
    : QWidget(parent),
      m_back(kind == Kind::page ? new QToolButton : nullptr),
      m_title(new QLabel(title)),
      m_actions(new QHBoxLayout)
{
    setObjectName(QStringLiteral("appTitleBar"));
    setThemeRole(this, ThemeRole::titleBar);
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kBarHeight);

    m_title->setObjectName(QStringLiteral("appTitle"));
    m_title->setTextFormat(Qt::PlainText);
    setThemeRole(m_title, ThemeRole::title);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    m_actions->setSpacing(4);
    if (!m_back) {
        layout->addWidget(m_title, 1);
        layout->addLayout(m_actions);
        return;
    }

    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAutoRaise(true);
    m_back->setToolTip(QStringLiteral("返回"));
    m_back->setAccessibleName(QStringLiteral("返回"));
    m_back->setIconSize({kIconSize, kIconSize});
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QToolButton::clicked, this, &AppTitleBar::backRequested);

    layout->addWidget(m_back);
    layout->addWidget(m_title, 1);
    // At least as wide as the back button, so that a centred title stays in the middle of the bar.
    m_actions->addSpacing(kIconSize + 12);
    layout->addLayout(m_actions);
    applyLook();
}

void AppTitleBar::addAction(QWidget *action)
{
    // The spacer that balanced the back button gives way to the first action.
    if (m_actions->count() == 1 && m_actions->itemAt(0)->spacerItem())
        delete m_actions->takeAt(0);
    m_actions->addWidget(action);
}

QString AppTitleBar::title() const
{
    return m_title->text();
}

void AppTitleBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

void AppTitleBar::applyLook()
{
    if (!m_back)
        return;
    const AppTheme &theme = activeTheme();
    m_back->setIcon(makeIcon(IconKind::arrowBack, theme.titleBar().title.color, kIconSize));
}

void AppTitleBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bindEscape();
}

void AppTitleBar::bindEscape()
{
    // The screen is the page of the stack that holds the bar (the bar may sit in a row of its
    // own), known only once the screen was pushed; without a stack, the bar's parent.
    QWidget *screen = PageStack::pageOf(this);
    if (!screen)
        screen = parentWidget();
    if (!m_back || !screen || (m_escape && m_escape->parent() == screen))
        return;
    delete m_escape.data();
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), screen);
    m_escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_escape, &QShortcut::activated, this, &AppTitleBar::backRequested);
}

void AppTitleBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyLook();
}

} // namespace kavrel
