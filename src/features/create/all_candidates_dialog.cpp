/*
 * Shows candidate texts in a dialog and returns the user's choice from a coroutine.
 * openAllCandidatesDialog() passes a builder to showFrontendDialog() and waits; the builder
 * assembles the header, the scrolling entries, the footer and the batch button. A button that
 * picks something stores the choice in a shared slot and then ends the route with kChosen, while
 * the close buttons end it as dismissed. After the wait the result code decides whether the slot
 * is read at all.
 */
#include "all_candidates_dialog.h"

#include "app_theme.h"
#include "creation_icons.h"
#include "frontend_dialog.h"
#include "keyboard_stable_dialog.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kMaximumWidth = 560;
constexpr qreal kMaximumHeightShare = 0.72;
constexpr int kEntryGap = 10;
// The route result that means a choice was stored; any other value is treated as closing without
// one.
constexpr int kChosen = 1;

// The caller makes both buttons, because their click handlers need the route; here they are just
// styled and placed.
QWidget *candidateEntry(int index, const QString &candidate, const AllCandidatesDialogTexts &texts,
                        QPushButton *fill, QPushButton *useThis)
{
    auto *entry = new QFrame;
    // Names and the visible number count from 1, so index 0 becomes candidateEntry1 and "第 1 条".
    // The index in AllCandidatesChoice stays zero-based.
    entry->setObjectName(u"candidateEntry%1"_s.arg(index + 1));
    setThemeRole(entry, ThemeRole::card);
    auto *column = new QVBoxLayout(entry);
    column->setContentsMargins(14, 12, 14, 10);
    column->setSpacing(6);

    auto *number = new TextBlock(TextRole::labelLarge, u"第 %1 条"_s.arg(index + 1));
    number->setWeight(QFont::Bold);
    number->setColor(texts.accent);
    column->addWidget(number);

    // The text comes from a language model: plain text, selectable for copying.
    auto *text = new QLabel(candidate);
    text->setObjectName(u"candidateText"_s);
    // By default QLabel guesses the format, and a candidate that looks like HTML would be rendered
    // as markup instead of shown as written.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTextStyle(text, TextRole::bodyMedium);
    column->addWidget(text);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    setButtonKind(fill, ButtonKind::text);
    setButtonKind(useThis, ButtonKind::outlined);
    buttons->addWidget(fill);
    buttons->addWidget(useThis);
    column->addLayout(buttons);
    return entry;
}

} // namespace

// The texts and candidates are taken by value: a coroutine keeps its own copies of such
// parameters, so they stay valid across the wait even if the caller passed temporaries.
QCoro::Task<std::optional<AllCandidatesChoice>> openAllCandidatesDialog(QWidget *context,
                                                                       AllCandidatesDialogTexts texts,
                                                                       QStringList candidates)
{
    // Shared between this coroutine and the click handlers, which hold copies of the pointer and
    // run long after the builder has returned.
    const auto chosen = std::make_shared<std::optional<AllCandidatesChoice>>();
    FrontendDialogBuilder builder = [texts, candidates, chosen, context](FrontendDialogRoute &route) -> QWidget * {
        // The slot is filled before done(), since the code after the wait reads it as soon as the
        // result is kChosen.
        const auto choose = [&route, chosen](AllCandidatesChoice choice) {
            *chosen = choice;
            route.done(kChosen);
        };
        auto *content = new QWidget;
        content->setObjectName(u"allCandidatesDialog"_s);
        content->setMaximumWidth(kMaximumWidth);
        // Not the form dialogs' 480: the list needs the room, and stays within 72 % of the window.
        const int windowHeight = context && context->window() ? context->window()->height() : 0;
        if (windowHeight > 0)
            content->setMaximumHeight(int(windowHeight * kMaximumHeightShare));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(20, 16, 20, 14);
        column->setSpacing(12);

        auto *header = new QHBoxLayout;
        auto *title = new TextBlock(TextRole::titleLarge, texts.title);
        title->setObjectName(u"allCandidatesTitle"_s);
        header->addWidget(title, 1, Qt::AlignVCenter);
        auto *cross = new QPushButton;
        cross->setObjectName(u"allCandidatesCross"_s);
        setButtonKind(cross, ButtonKind::text);
        cross->setIcon(makeCreationIcon(CreationIcon::close, activeTheme().scheme().onSurface, 20));
        cross->setIconSize(QSize(20, 20));
        cross->setFixedSize(40, 40);
        cross->setToolTip(plainToolTip(u"关闭"_s));
        cross->setAccessibleName(u"关闭"_s);
        // The route is also the context object of the connection, so the handler can't run with a
        // reference to a route that has been destroyed. The other buttons are connected in the
        // same way.
        QObject::connect(cross, &QPushButton::clicked, &route, [&route] { route.done(FrontendDialogRoute::dismissed); });
        header->addWidget(cross, 0, Qt::AlignVCenter);
        column->addLayout(header);

        auto *list = new QWidget;
        list->setObjectName(u"allCandidatesList"_s);
        auto *entries = new QVBoxLayout(list);
        entries->setContentsMargins(0, 0, 0, 0);
        entries->setSpacing(kEntryGap);
        for (int i = 0; i < candidates.size(); ++i) {
            auto *fill = new QPushButton(u"填入"_s);
            fill->setObjectName(u"fillCandidate%1"_s.arg(i + 1));
            auto *useThis = new QPushButton(texts.useThisLabel);
            useThis->setObjectName(u"useCandidate%1"_s.arg(i + 1));
            // `i` is captured by value, so each button keeps the index of its own candidate after
            // the loop has moved on.
            QObject::connect(fill, &QPushButton::clicked, &route,
                             [choose, i] { choose({AllCandidatesChoice::Action::fill, i}); });
            QObject::connect(useThis, &QPushButton::clicked, &route,
                             [choose, i] { choose({AllCandidatesChoice::Action::createOne, i}); });
            entries->addWidget(candidateEntry(i, candidates[i], texts, fill, useThis));
        }
        // With few candidates the stretch takes up the spare height, and the entries stay at the
        // top in their natural size.
        entries->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(u"allCandidatesScroll"_s);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(list);
        // Just this row stretches: the list takes the height that the header, footer and batch
        // button leave, and scrolls when that is too little.
        column->addWidget(scroll, 1);

        auto *footer = new QHBoxLayout;
        auto *count = new TextBlock(TextRole::bodySmall, texts.countLabel);
        count->setObjectName(u"allCandidatesCount"_s);
        count->setTone(TextTone::onSurfaceVariant);
        footer->addWidget(count, 1, Qt::AlignVCenter);
        auto *close = new QPushButton(u"关闭"_s);
        close->setObjectName(u"allCandidatesClose"_s);
        setButtonKind(close, ButtonKind::text);
        QObject::connect(close, &QPushButton::clicked, &route, [&route] { route.done(FrontendDialogRoute::dismissed); });
        footer->addWidget(close);
        column->addLayout(footer);

        auto *batch = new QPushButton(texts.batchLabel);
        batch->setObjectName(u"createWithAll"_s);
        batch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The index 0 is a filler, as createAll concerns the whole list.
        QObject::connect(batch, &QPushButton::clicked, &route,
                         [choose] { choose({AllCandidatesChoice::Action::createAll, 0}); });
        column->addWidget(batch);

        auto *surface = new KeyboardStableDialog(content);
        return surface;
    };
    const int result = co_await showFrontendDialog(context, std::move(builder));
    // Checked before the slot is used: after a dismissal the optional has never been filled.
    if (result != kChosen)
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace kavrel
