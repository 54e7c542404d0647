#pragma once

#include <QWidget>

#include <functional>

class QBoxLayout;
class QScrollArea;

namespace kavrel {

/// The frame of a creation screen: the controls column and the results column. From 1000 pixels of
/// width (with text at most one and a half times its normal size) the columns stand side by side,
/// each scrolling on its own; below that they form one scrolling column at most 760 wide. The
/// content is centred and at most 1600 wide. Changing between the two keeps the same widgets, their
/// state and the keyboard focus.
///
/// Control+Enter and Meta+Enter (main or keypad) call the submit action while the screen is the
/// page the user works with, no input method is composing in the focused field, and an action is set.
class CreationWorkbench final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int wideBreakpoint = 1000;
    static constexpr qreal wideMaximumTextScale = 1.5;
    static constexpr int narrowMaximumWidth = 760;
    static constexpr int maximumContentWidth = 1600;
    static constexpr int narrowGap = 20;
    /// The space between each column's content and its edges (the rail's divider, the column
    /// divider, the window's edge), above it and below it.
    static constexpr int sideMargin = 24;
    static constexpr int topMargin = 16;
    static constexpr int bottomMargin = 24;

    CreationWorkbench(const QList<QWidget *> &controls, const QList<QWidget *> &results, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(CreationWorkbench)

    /// The submit action; an empty function while submitting is not possible.
    void setOnSubmit(std::function<void()> onSubmit);
    [[nodiscard]] bool isWide() const { return m_wide; }

    /// The scroll area of the controls (the only one in the narrow layout) and of the results.
    [[nodiscard]] QScrollArea *controlsScrollArea() const { return m_controlsScroll; }
    [[nodiscard]] QScrollArea *resultsScrollArea() const { return m_resultsScroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] bool wantsWide() const;
    void applyLayout(bool wide);
    void submitIfAllowed();
    /// The skin's divider colour (again after a change of skin).
    void colourDivider();

    std::function<void()> m_onSubmit;
    QWidget *m_content;
    QScrollArea *m_controlsScroll;
    QScrollArea *m_resultsScroll;
    QWidget *m_divider;
    QWidget *m_column;  // inside the controls' scroll area: the controls, then (narrow) the results
    QWidget *m_gap;
    QWidget *m_results;
    QBoxLayout *m_columnLayout;
    QBoxLayout *m_resultsPaneLayout;
    bool m_wide = false;
    bool m_laidOut = false;
};

} // namespace kavrel
