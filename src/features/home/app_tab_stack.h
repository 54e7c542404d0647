#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QAbstractAnimation;
class QStackedLayout;

namespace kavrel {

/// The home shell's tab area: one position per tab, showing only the selected one. A tab is built
/// the first time it is selected; a visited tab that is not selected keeps its whole state with its
/// animations paused, and they resume when it is selected again.
class AppTabStack final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int tabCount = 5;
    using Builder = std::function<QWidget *()>;

    explicit AppTabStack(std::array<Builder, tabCount> builders, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(AppTabStack)

    /// Shows tab `index`, building it on its first visit.
    void setSelected(int index);
    [[nodiscard]] int selected() const { return m_selected; }
    /// The tab's screen, or null while it has never been visited.
    [[nodiscard]] QWidget *tab(int index) const;
    /// Whether tab `index` has been built.
    [[nodiscard]] bool isBuilt(int index) const { return tab(index) != nullptr; }

private:
    void pause(int index);
    void resume(int index);

    std::array<Builder, tabCount> m_builders;
    std::array<QPointer<QWidget>, tabCount> m_tabs;
    std::array<std::vector<QPointer<QAbstractAnimation>>, tabCount> m_paused;
    QStackedLayout *m_layout;
    int m_selected = -1;
};

} // namespace kavrel
