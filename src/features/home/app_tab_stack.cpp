/*
 * Keeps one slot per tab in a stacked layout and swaps a placeholder for the real screen when the
 * slot is first selected. A switch builds the new tab if needed, pauses the old tab's animations,
 * changes the layout and then resumes the new tab's. The slot index is shared by the builders,
 * screens, paused lists and layout positions.
 */
#include "app_tab_stack.h"

#include <QAbstractAnimation>
#include <QStackedLayout>

namespace kavrel {

AppTabStack::AppTabStack(std::array<Builder, tabCount> builders, QWidget *parent)
    : QWidget(parent), m_builders(std::move(builders)), m_layout(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("appTabStack"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Placeholders hold the positions of tabs not built yet.
    for (int i = 0; i < tabCount; ++i)
        m_layout->addWidget(new QWidget);
}

QWidget *AppTabStack::tab(int index) const
{
    return index >= 0 && index < tabCount ? m_tabs[static_cast<std::size_t>(index)].data() : nullptr;
}

void AppTabStack::setSelected(int index)
{
    if (index < 0 || index >= tabCount || index == m_selected)
        return;
    const auto slot = static_cast<std::size_t>(index);
    if (!m_tabs[slot]) {
        QWidget *built = m_builders[slot]();
        QWidget *placeholder = m_layout->widget(index);
        // Inserting first moves the placeholder to index + 1; removing it then leaves the other
        // tabs at their old positions.
        m_layout->insertWidget(index, built);
        m_layout->removeWidget(placeholder);
        delete placeholder;
        m_tabs[slot] = built;
    }
    if (m_selected >= 0)
        pause(m_selected);
    m_selected = index;
    m_layout->setCurrentIndex(index);
    resume(index);
}

void AppTabStack::pause(int index)
{
    QWidget *screen = tab(index);
    if (!screen)
        return;
    auto &paused = m_paused[static_cast<std::size_t>(index)];
    for (QAbstractAnimation *animation : screen->findChildren<QAbstractAnimation *>()) {
        // An animation the screen had paused itself is not recorded, so resume() leaves it paused.
        if (animation->state() == QAbstractAnimation::Running) {
            animation->pause();
            paused.emplace_back(animation);
        }
    }
}

void AppTabStack::resume(int index)
{
    auto &paused = m_paused[static_cast<std::size_t>(index)];
    for (const QPointer<QAbstractAnimation> &animation : paused) {
        if (animation && animation->state() == QAbstractAnimation::Paused)
            animation->resume();
    }
    paused.clear();
}

} // namespace kavrel
