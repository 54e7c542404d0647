#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QPushButton;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;

namespace kavrel {

class IconView;
class TextBlock;

/// The head of the candidate switcher: an icon and a label ("咒文 2/3") in the accent colour, then
/// "查看全部" and the previous and next buttons (48 by 48, with tooltips; disabled without their
/// action). When the row is too narrow for all of them the label stands on its own line and the
/// buttons sit below it at the end, scrolling sideways when even they do not fit.
class PromptCandidateToolbar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int arrowSide = 48;
    static constexpr int showAllPadding = 16;
    static constexpr int showAllMinimumWidth = 64;
    static constexpr int iconSide = 18;

    PromptCandidateToolbar(const QString &label, const QString &previousTooltip, const QString &nextTooltip,
                           const QColor &accent, std::function<void()> onShowAll, std::function<void()> onPrevious,
                           std::function<void()> onNext, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PromptCandidateToolbar)

    /// Whether the label and the buttons share one row.
    [[nodiscard]] bool isOneRow() const { return m_oneRow; }
    /// The width from which they share one row.
    [[nodiscard]] int oneRowWidth() const;
    [[nodiscard]] QPushButton *showAllButton() const { return m_showAll; }
    [[nodiscard]] QPushButton *previousButton() const { return m_previous; }
    [[nodiscard]] QPushButton *nextButton() const { return m_next; }
    [[nodiscard]] QString label() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool oneRow);

    IconView *m_icon;
    TextBlock *m_label;
    QWidget *m_group;
    QPushButton *m_showAll;
    QPushButton *m_previous;
    QPushButton *m_next;
    QHBoxLayout *m_row;
    QScrollArea *m_groupScroll;
    bool m_oneRow = true;
};

} // namespace kavrel
