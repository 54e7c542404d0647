#include "creation_workbench.h"

#include "app_theme.h"
#include "frontend_line_edit.h"
#include "frontend_multi_line_edit.h"
#include "frontend_page_frame.h"
#include "page_stack.h"
#include "widget_environment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// A column of `widgets` from the top, with the spacing of a form.
QWidget *stackedColumn(const QList<QWidget *> &widgets, const QString &name)
{
    auto *column = new QWidget;
    column->setObjectName(name);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return column;
}

QScrollArea *columnScrollArea(const QString &name)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fields inside take the focus; the area itself would be a Tab stop with nothing to show.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The skin's background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// Whether an input method is composing text in `widget`, a text field of the program.
bool isComposing(const QWidget *widget)
{
    if (const auto *multiLine = qobject_cast<const FrontendMultiLineEdit *>(widget))
        return multiLine->isComposing();
    if (const auto *line = qobject_cast<const FrontendLineEdit *>(widget))
        return line->isComposing();
    return false;
}

} // namespace

CreationWorkbench::CreationWorkbench(const QList<QWidget *> &controls, const QList<QWidget *> &results,
                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"creationWorkbench"_s);

    // The controls never move; the results move between the controls' column (narrow) and their
    // own scroll area (wide). Moving a widget keeps it, and so its state.
    m_column = new QWidget;
    m_column->setObjectName(u"workbenchColumn"_s);
    m_column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(sideMargin, topMargin, sideMargin, bottomMargin);
    m_columnLayout->setSpacing(0);
    m_columnLayout->addWidget(stackedColumn(controls, u"workbenchControls"_s));
    m_gap = new QWidget;
    m_gap->setFixedHeight(narrowGap);
    m_columnLayout->addWidget(m_gap);
    m_results = stackedColumn(results, u"workbenchResults"_s);
    m_columnLayout->addStretch(1);

    m_controlsScroll = columnScrollArea(u"workbenchControlsScroll"_s);
    m_controlsScroll->setWidget(new FrontendPageFrame(m_column, narrowMaximumWidth));

    auto *resultsPane = new QWidget;
    resultsPane->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_resultsPaneLayout = new QVBoxLayout(resultsPane);
    m_resultsPaneLayout->setContentsMargins(sideMargin, topMargin, sideMargin, bottomMargin);
    m_resultsPaneLayout->addStretch(1);
    m_resultsScroll = columnScrollArea(u"workbenchResultsScroll"_s);
    m_resultsScroll->setWidget(resultsPane);

    m_divider = new QWidget;
    m_divider->setObjectName(u"workbenchDivider"_s);
    m_divider->setFixedWidth(1);
    m_divider->setAttribute(Qt::WA_StyledBackground);
    colourDivider();

    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    rowLayout->addWidget(m_controlsScroll, 5);
    rowLayout->addWidget(m_divider);
    rowLayout->addWidget(m_resultsScroll, 6);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_content = new FrontendPageFrame(row, maximumContentWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);

    applyLayout(wantsWide());

    // Window-wide, so that the keys submit wherever the focus is on the screen; the screen's rule
    // decides whether they do.
    for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::MetaModifier}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto *shortcut = new QShortcut(QKeySequence(modifier | key), this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, &CreationWorkbench::submitIfAllowed);
        }
    }
}

void CreationWorkbench::setOnSubmit(std::function<void()> onSubmit)
{
    m_onSubmit = std::move(onSubmit);
}

void CreationWorkbench::submitIfAllowed()
{
    if (!m_onSubmit || !isOnTopmostPage(this) || isComposing(window()->focusWidget()))
        return;
    m_onSubmit();
}

bool CreationWorkbench::wantsWide() const
{
    return width() >= wideBreakpoint && textScale(this) <= wideMaximumTextScale;
}

void CreationWorkbench::applyLayout(bool wide)
{
    if (m_laidOut && wide == m_wide)
        return;
    m_laidOut = true;
    m_wide = wide;
    // Moving the results takes the keyboard focus from a field inside them; it is given back.
    QWidget *focused = window()->focusWidget();
    const bool focusInResults = focused && m_results->isAncestorOf(focused);

    if (wide)
        m_resultsPaneLayout->insertWidget(0, m_results);
    else
        m_columnLayout->insertWidget(m_columnLayout->indexOf(m_gap) + 1, m_results);
    m_gap->setVisible(!wide);
    m_divider->setVisible(wide);
    m_resultsScroll->setVisible(wide);
    static_cast<FrontendPageFrame *>(m_controlsScroll->widget())
        ->setMaximumContentWidth(wide ? QWIDGETSIZE_MAX : narrowMaximumWidth);
    m_results->show();

    if (focusInResults && focused->isVisible() && !focused->hasFocus())
        focused->setFocus(Qt::OtherFocusReason);
}

void CreationWorkbench::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout(wantsWide());
}

void CreationWorkbench::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyLayout(wantsWide());
    else if (event->type() == QEvent::PaletteChange)
        colourDivider();
}

void CreationWorkbench::colourDivider()
{
    m_divider->setStyleSheet(u"background-color: %1;"_s.arg(styleColor(activeTheme().divider().color)));
}

} // namespace kavrel
