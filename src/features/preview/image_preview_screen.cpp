/*
 * Shows a list of pictures one at a time on black, with a title bar above and a prompt and save
 * panel laid over the bottom of the viewport. m_currentIndex is the settled picture, while
 * m_position is a fractional index that differs from it only during an animation or a swipe;
 * layoutPages() turns it into page geometry. Keys, buttons and swipes lead to _move(), which
 * animates m_position and ends in settleOn(), where the index changes, distant pages are deleted
 * and the chrome is refreshed. Zoom state lives in m_transforms, keyed by index, so it outlasts
 * the page widgets. The panel must exist before the first settleOn(), because creating and laying
 * out pages both use it.
 */
#include "image_preview_screen.h"

#include "api_error.h"
#include "app_motion.h"
#include "app_theme.h"
#include "bottom_notice.h"
#include "image_save_flow.h"
#include "media_icons.h"
#include "page_stack.h"
#include "preview_page.h"
#include "progress_ring.h"
#include "task_outcome.h"
#include "widget_environment.h"
#include "wrapped_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace kavrel {

namespace {

// The viewer's own colours, the same in every skin: pictures are judged on black.
const QColor kBlack(Qt::black);
const QColor kWhite(Qt::white);

// Shared by _move() and by the return of a swipe that fell short, so both slides feel the same.
constexpr MotionSpec kPaging{180, QEasingCurve::OutCubic};
constexpr int kAppBarHeight = 56;
constexpr int kIconSize = 22;
constexpr int kPromptLines = 2;
/// A swipe of this fraction of the page width moves to the neighbour.
constexpr qreal kSwipeThreshold = 0.2;
const QString kSaveFailedFallback = QStringLiteral("图片下载失败，请稍后重试。");

// Builds an icon-only button, so the tooltip text doubles as its accessible name. It takes no
// focus, which leaves the keyboard with the screen after a click and keeps the arrow and zoom keys
// working.
QToolButton *barButton(MediaIcon icon, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(makeMediaIcon(icon, kWhite, kIconSize));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    if (!tooltip.isEmpty()) {
        button->setToolTip(plainToolTip(tooltip));
        button->setAccessibleName(tooltip);
    }
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 8px; }"));
    return button;
}

} // namespace

/// The prompt under the image: plain text in at most two lines, the last cut with an ellipsis.
class _PreviewPromptText final : public QWidget
{
public:
    explicit _PreviewPromptText(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("previewPrompt"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // A new text can need a different number of lines, so the layout is told to ask for the height
    // again as well as to repaint.
    void setText(const QString &text)
    {
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // Measures with the same wrapped() text that paintEvent() draws, so the reserved height and
    // the painted lines agree. The height is rounded up so that a fractional line height does not
    // clip the last line.
    [[nodiscard]] int heightForWidth(int width) const override { return qCeil(wrapped(width).height()); }
    [[nodiscard]] QSize sizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(withOpacity(kWhite, 0.7));
        wrapped(width()).draw(painter, QRectF(rect()), Qt::AlignLeft);
    }

private:
    // Built afresh on each call from the active theme, so nothing cached can go stale when the
    // text, width or theme style changes. The line height is the font's pixel size times the
    // style's factor.
    [[nodiscard]] WrappedText wrapped(int width) const
    {
        const TextStyle &style = activeTheme().textStyle(TextRole::bodyMedium);
        return WrappedText(m_text, style.font, width, style.font.pixelSize() * style.lineHeight, kPromptLines);
    }

    QString m_text;
};

ImagePreviewScreen::ImagePreviewScreen(ImageCacheService &cache, QList<PreviewImageEntry> entries, int initialIndex,
                                       bool allowSave, QWidget *parent)
    : QWidget(parent), m_cache(cache), m_entries(std::move(entries)), m_allowSave(allowSave)
{
    setObjectName(QStringLiteral("imagePreviewScreen"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kBlack);
    setPalette(colours);

    // An index out of range is pulled to the nearest picture: with 4 entries, 9 becomes 3 and -2
    // becomes 0. With no entries it stays 0, which is not a valid index into m_entries, so code
    // that reads an entry has to check hasImages() first.
    m_currentIndex = hasImages() ? qBound(0, initialIndex, static_cast<int>(m_entries.size()) - 1) : 0;
    m_position = m_currentIndex;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildAppBar();
    layout->addWidget(m_appBar);

    m_viewport = new QWidget(this);
    m_viewport->setObjectName(QStringLiteral("previewViewport"));
    // The viewport has no class of its own; its resizes and the mouse events for swiping are
    // handled in eventFilter().
    m_viewport->installEventFilter(this);
    layout->addWidget(m_viewport, 1);

    if (!hasImages()) {
        m_emptyText = new QLabel(QStringLiteral("没有可预览的图片"), m_viewport);
        m_emptyText->setObjectName(QStringLiteral("previewEmptyText"));
        m_emptyText->setTextFormat(Qt::PlainText);
        m_emptyText->setAlignment(Qt::AlignCenter);
        setTextStyle(m_emptyText, TextRole::bodyLarge);
        m_emptyText->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(styleColor(kWhite)));
    }
    // Has to follow the creation of the viewport, which is the panel's parent, and precede
    // settleOn(), which raises and measures the panel.
    buildBottomPanel();
    if (hasImages())
        settleOn(m_currentIndex);
    // settleOn() has already done this when there are pictures; the call is needed for the empty
    // list, where it hides the actions, the counter and the panel.
    refreshChrome();
}

ImagePreviewScreen::~ImagePreviewScreen() = default;

void ImagePreviewScreen::buildAppBar()
{
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("previewAppBar"));
    m_appBar->setFixedHeight(kAppBarHeight);
    m_appBar->setAutoFillBackground(true);
    QPalette colours = m_appBar->palette();
    colours.setColor(QPalette::Window, kBlack);
    m_appBar->setPalette(colours);

    auto *row = new QHBoxLayout(m_appBar);
    row->setContentsMargins(4, 0, 8, 0);
    row->setSpacing(4);
    m_backButton = barButton(MediaIcon::back, QStringLiteral("返回"), m_appBar);
    m_backButton->setObjectName(QStringLiteral("previewBack"));
    connect(m_backButton, &QToolButton::clicked, this, &ImagePreviewScreen::closeViewer);
    row->addWidget(m_backButton);

    m_title = new QLabel(m_appBar);
    m_title->setObjectName(QStringLiteral("previewTitle"));
    m_title->setTextFormat(Qt::PlainText);
    setTextStyle(m_title, TextRole::titleMedium);
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(styleColor(kWhite)));
    // Ignoring the label's size hint keeps a long picture name from forcing the whole window
    // wider; the title just gets the space left between the buttons.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);

    m_counter = new QLabel(m_appBar);
    m_counter->setObjectName(QStringLiteral("previewCounter"));
    m_counter->setTextFormat(Qt::PlainText);
    setTextStyle(m_counter, TextRole::bodySmall);
    m_counter->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px; padding: 0 10px;")
                                 .arg(styleColor(kWhite), styleColor(withOpacity(kWhite, 0.16))));
    m_counter->setFixedHeight(24);
    m_counter->setAlignment(Qt::AlignCenter);
    row->addWidget(m_counter, 0, Qt::AlignVCenter);

    // The paging and zoom buttons share one container so that refreshChrome() can show or hide
    // them together.
    m_actions = new QWidget(m_appBar);
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(8, 0, 0, 0);
    actions->setSpacing(0);
    m_previousButton = barButton(MediaIcon::previous, QStringLiteral("上一张（←）"), m_actions);
    m_nextButton = barButton(MediaIcon::next, QStringLiteral("下一张（→）"), m_actions);
    m_zoomOutButton = barButton(MediaIcon::zoomOut, QStringLiteral("缩小（−）"), m_actions);
    m_fitButton = barButton(MediaIcon::fitWindow, QStringLiteral("适应窗口（0）"), m_actions);
    m_zoomInButton = barButton(MediaIcon::zoomIn, QStringLiteral("放大（+）"), m_actions);
    m_previousButton->setObjectName(QStringLiteral("previewPrevious"));
    m_nextButton->setObjectName(QStringLiteral("previewNext"));
    m_zoomOutButton->setObjectName(QStringLiteral("previewZoomOut"));
    m_fitButton->setObjectName(QStringLiteral("previewFit"));
    m_zoomInButton->setObjectName(QStringLiteral("previewZoomIn"));
    for (QToolButton *button : {m_previousButton, m_nextButton, m_zoomOutButton, m_fitButton, m_zoomInButton})
        actions->addWidget(button);
    connect(m_previousButton, &QToolButton::clicked, this, [this] { _move(-1); });
    connect(m_nextButton, &QToolButton::clicked, this, [this] { _move(1); });
    connect(m_zoomOutButton, &QToolButton::clicked, this, [this] { _zoom(zoomOutFactor); });
    connect(m_fitButton, &QToolButton::clicked, this, &ImagePreviewScreen::_resetZoom);
    connect(m_zoomInButton, &QToolButton::clicked, this, [this] { _zoom(zoomInFactor); });
    row->addWidget(m_actions);
}

void ImagePreviewScreen::buildBottomPanel()
{
    m_bottomPanel = new QWidget(m_viewport);
    m_bottomPanel->setObjectName(QStringLiteral("previewBottomPanel"));
    m_bottomPanel->setAutoFillBackground(true);
    QPalette colours = m_bottomPanel->palette();
    colours.setColor(QPalette::Window, withOpacity(kBlack, 0.86));
    m_bottomPanel->setPalette(colours);

    auto *row = new QHBoxLayout(m_bottomPanel);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    m_prompt = new _PreviewPromptText(m_bottomPanel);
    row->addWidget(m_prompt, 1);

    m_saveButton = new QPushButton(m_bottomPanel);
    m_saveButton->setObjectName(QStringLiteral("previewSave"));
    // Reached with Tab (a click leaves the focus on the screen, for the arrow keys), and with the
    // platform's save key from anywhere in the viewer.
    m_saveButton->setFocusPolicy(Qt::TabFocus);
    m_saveButton->setToolTip(QStringLiteral("保存（%1）").arg(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText)));
    auto *saveKey = new QShortcut(QKeySequence::Save, this);
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, &ImagePreviewScreen::_saveCurrentImage);
    m_saveButton->setCursor(Qt::PointingHandCursor);
    m_saveButton->setIconSize(QSize(18, 18));
    const QColor accent = activeTheme().brand().accent;
    m_saveButton->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 8px;"
                       " padding: 7px 16px; }"
                       "QPushButton:disabled { color: %3; border-color: %4; }")
            .arg(styleColor(kWhite), styleColor(accent), styleColor(withOpacity(kWhite, 0.7)),
                 styleColor(withOpacity(accent, 0.6))));
    // Placed by hand over the button instead of in a layout; setSaving() positions it again each
    // time it is shown.
    m_saveRing = new ProgressRing(16, 2, m_saveButton);
    m_saveRing->setColor(kWhite);
    m_saveRing->move(14, 0);
    m_saveRing->hide();
    connect(m_saveButton, &QPushButton::clicked, this, &ImagePreviewScreen::_saveCurrentImage);
    m_saveButton->installEventFilter(this); // the viewer's keys keep working while it has the focus
    row->addWidget(m_saveButton, 0, Qt::AlignVCenter);
    // Gives the button its idle text and icon. It comes last because setSaving() also touches the
    // ring.
    setSaving(false);
}

// A picture that has not been shown yet has no entry and counts as unzoomed (identity). The lookup
// does not add one.
QTransform ImagePreviewScreen::transformAt(int index) const
{
    const auto found = m_transforms.find(index);
    return found == m_transforms.end() ? QTransform() : found->second;
}

// Reads the stored transformation, not the page widget, so m_transforms must be kept up to date by
// whatever changes the zoom.
qreal ImagePreviewScreen::currentScale() const
{
    const QTransform t = transformAt(m_currentIndex);
    return qMax(qAbs(t.m11()), qAbs(t.m22()));
}

PreviewPage *ImagePreviewScreen::pageAt(int index) const
{
    const auto found = m_pages.find(index);
    return found == m_pages.end() ? nullptr : found->second;
}

// Saving is offered only for a picture with a non-blank URL and no local path being shown. The
// hasImages() test must stay first, since it guards the indexing after it.
bool ImagePreviewScreen::canSaveCurrent() const
{
    return hasImages() && m_allowSave && !m_entries[m_currentIndex].url.trimmed().isEmpty() &&
           m_entries[m_currentIndex].shownLocalPath().isEmpty();
}

// Asks for the panel's own hidden flag, as set by refreshChrome(). isVisible() would also be false
// while the viewer itself is not yet on screen, and the first layout would then ignore the panel.
bool ImagePreviewScreen::bottomPanelShown() const
{
    return !m_bottomPanel->isHidden();
}

// Works in device pixels: a viewport 800 wide at a ratio of 1.5 gives 1200, which is then held
// between the two cache width limits.
int ImagePreviewScreen::_previewCacheWidth() const
{
    const int pixels = qRound(m_viewport->width() * devicePixelRatioF());
    return qBound(minimumCacheWidth, pixels, maximumCacheWidth);
}

// Pops the viewer when it is the top page of a stack. Otherwise, or if the pop is refused, the
// signal leaves closing to whoever owns the viewer.
void ImagePreviewScreen::closeViewer()
{
    if (PageStack *stack = PageStack::of(this); stack && stack->isTop(this) && stack->pop())
        return;
    Q_EMIT closeRequested();
}

// Slides to a neighbour, ignoring steps past either end. The target is counted from
// m_currentIndex, which changes only in settleOn(), so a second press of the same key during the
// slide aims at the same picture again.
void ImagePreviewScreen::_move(int step)
{
    if (!hasImages())
        return;
    const int target = m_currentIndex + step;
    if (target < 0 || target >= m_entries.size())
        return;
    // The target page must exist before the slide starts, as layoutPages() only places pages that
    // are already in m_pages.
    ensurePage(target);
    if (m_paging)
        m_paging->stop();
    if (reducedMotionFor(this)) {
        settleOn(target);
        return;
    }
    // Starting from the present position, not from the current index, lets an interrupted slide or
    // a released swipe continue without a jump.
    const qreal from = m_position;
    m_paging = runMotion(
        this, kPaging,
        [this, from, target](qreal v) {
            m_position = from + (target - from) * v;
            layoutPages();
        },
        [this, target] {
            m_paging = nullptr;
            settleOn(target);
        });
}

// Ends every move. The index is updated before dropFarPages(), which measures distance from it,
// and the signal goes out last, when pages and chrome already match the new index. Settling on the
// same index, as the constructor and a cancelled swipe do, emits nothing.
void ImagePreviewScreen::settleOn(int index)
{
    m_position = index;
    const bool changed = index != m_currentIndex;
    m_currentIndex = index;
    ensurePage(index);
    dropFarPages();
    layoutPages();
    refreshChrome();
    if (changed)
        Q_EMIT currentIndexChanged(index);
}

// Creates the page for an index unless it exists. The index is not checked here, so callers must
// pass one that is valid for m_entries.
void ImagePreviewScreen::ensurePage(int index)
{
    if (pageAt(index))
        return;
    auto *page = new PreviewPage(m_cache, m_entries[index], _previewCacheWidth(), m_viewport);
    // A page's transformation is created the first time it is shown and kept until the viewer closes.
    page->setTransform(m_transforms.try_emplace(index).first->second);
    page->setWheelZooms(isWide());
    // Zooming and panning done inside the page are copied to the map, so they survive the page's
    // deletion and are there when the picture is shown again.
    connect(page, &PreviewPage::transformChanged, this,
            [this, index](const QTransform &transform) { m_transforms[index] = transform; });
    m_pages.emplace(index, page);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    // It also lands on top of its siblings, hence the raise of the panel afterwards.
    page->show();
    m_bottomPanel->raise();
}

void ImagePreviewScreen::dropFarPages()
{
    // Only the current page and its neighbours keep their widgets (and decoded pictures); the
    // transformations stay.
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        // Settled on 5, pages 4 to 6 stay and page 2 goes. Deleting the widget also ends its
        // connection to the viewer, and erase() returns the next iterator, so the loop must not
        // advance it again.
        if (std::abs(it->first - m_currentIndex) > 1) {
            delete it->second;
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
}

// Places the panel along the bottom and every existing page side by side around m_position. Called
// for each animation step, swipe move and viewport resize.
void ImagePreviewScreen::layoutPages()
{
    const QRect area = m_viewport->rect();
    // A visible prompt makes the panel's height depend on its width. With the prompt hidden, only
    // the button is left and the plain size hint is enough.
    const int panelHeight = m_bottomPanel->layout()->hasHeightForWidth()
                                ? m_bottomPanel->layout()->totalHeightForWidth(area.width())
                                : m_bottomPanel->sizeHint().height();
    m_bottomPanel->setGeometry(0, area.height() - panelHeight, area.width(), panelHeight);
    m_bottomPanel->raise();
    // The image is fitted into the space above the panel, so the panel never hides part of it.
    const QRect pageArea = bottomPanelShown() ? area.adjusted(0, 0, 0, -panelHeight) : area;
    for (const auto &[index, page] : m_pages) {
        // At position 1.25 and a width of 800, page 1 starts at -200 and page 2 at 600, so a
        // quarter of the next picture is in view.
        page->setGeometry(pageArea.translated(qRound((index - m_position) * pageArea.width()), 0));
        page->setWheelZooms(isWide());
    }
    if (m_emptyText)
        m_emptyText->setGeometry(area);
}

// Brings title, counter, buttons and panel in line with the current entry and the available width.
// The layout comes last because the room for pages depends on whether the panel was just shown or
// hidden.
void ImagePreviewScreen::refreshChrome()
{
    const int count = static_cast<int>(m_entries.size());
    const PreviewImageEntry *entry = hasImages() ? &m_entries[m_currentIndex] : nullptr;
    const QString name = entry ? entry->displayName.value_or(QString()) : QString();
    m_title->setText(name.isEmpty() ? QStringLiteral("图片预览") : name);

    m_counter->setVisible(count > 1);
    m_counter->setText(QStringLiteral("%1/%2").arg(m_currentIndex + 1).arg(count));

    m_actions->setVisible(hasImages() && isWide());
    m_previousButton->setEnabled(m_currentIndex > 0);
    // With an empty list this compares 0 with -1, so the button is disabled without a special
    // case.
    m_nextButton->setEnabled(m_currentIndex < count - 1);

    const QString prompt = entry ? entry->prompt.value_or(QString()).trimmed() : QString();
    m_prompt->setText(prompt);
    m_prompt->setVisible(!prompt.isEmpty());
    m_saveButton->setVisible(canSaveCurrent());
    m_bottomPanel->setVisible(!prompt.isEmpty() || canSaveCurrent());
    layoutPages();
}

// Multiplies the current scale by the factor and holds the result within the page's limits, so
// repeated presses stop at the smallest or largest scale.
void ImagePreviewScreen::_zoom(qreal factor)
{
    PreviewPage *page = pageAt(m_currentIndex);
    if (!hasImages() || !page)
        return;
    const qreal scale = qBound(PreviewPage::minimumScale, currentScale() * factor, PreviewPage::maximumScale);
    // Centred on the middle of the page; earlier panning is dropped.
    const qreal w = page->width();
    const qreal h = page->height();
    // The shift cancels the drift that scaling from the top left corner causes. For a width of 800
    // and a scale of 2 it is -400, so the middle at 400 maps to 800 - 400 = 400 and stays put.
    const QTransform transform = QTransform().translate(w * (1 - scale) / 2, h * (1 - scale) / 2).scale(scale, scale);
    // Written here as well as to the page, because the next _zoom() takes its starting scale from
    // the map.
    m_transforms[m_currentIndex] = transform;
    page->setTransform(transform);
}

void ImagePreviewScreen::_resetZoom()
{
    PreviewPage *page = pageAt(m_currentIndex);
    if (!hasImages() || !page)
        return;
    m_transforms[m_currentIndex] = QTransform();
    page->setTransform(QTransform());
}

// The save shortcut arrives here without passing through the button, so a disabled or hidden
// button is not enough and both conditions are tested again. One save runs at a time for the whole
// viewer, even if the user moves on to another picture meanwhile.
void ImagePreviewScreen::_saveCurrentImage()
{
    if (m_saving || !canSaveCurrent())
        return;
    setSaving(true);
    // The result is tied to this widget, so the handler does not run once the viewer is gone. Only
    // a failure brings up a notice; an empty result without one just restores the button.
    QCoro::connect(settled(saveImageWithUserFlow(this, m_cache, m_entries[m_currentIndex].url, m_chooser,
                                                 m_entries[m_currentIndex].pngText)), this,
                   [this](const Settled<std::optional<SavedImage>> &outcome) {
                       setSaving(false);
                       if (outcome.failure)
                           showBottomNotice(this, friendlyError(outcome.failure, kSaveFailedFallback));
                   });
}

void ImagePreviewScreen::setSaving(bool saving)
{
    m_saving = saving;
    m_saveButton->setEnabled(!saving);
    m_saveButton->setText(saving ? QStringLiteral("保存中") : QStringLiteral("保存"));
    // While saving, a progress ring takes the icon's place.
    m_saveButton->setIcon(saving ? QIcon() : makeMediaIcon(MediaIcon::download, kWhite, 18));
    if (saving) {
        // Taken after the text and icon have changed, so the hint describes the saving state; the
        // extra width makes room for the ring, which is not part of the button's own size.
        m_saveButton->setMinimumWidth(m_saveButton->sizeHint().width() + 24);
        m_saveRing->move(12, (m_saveButton->height() - m_saveRing->height()) / 2);
    } else {
        m_saveButton->setMinimumWidth(0);
    }
    m_saveRing->setVisible(saving);
}

// Handles the viewer's keys, also those passed on by eventFilter() for the save button. Other keys
// return before accept(), so they can still travel to the parent.
void ImagePreviewScreen::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        closeViewer();
        break;
    case Qt::Key_Left:
        _move(-1);
        break;
    case Qt::Key_Right:
        _move(1);
        break;
    // Plus shares its key with the equals sign on many keyboards, so zooming in works without
    // Shift.
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        _zoom(zoomInFactor);
        break;
    case Qt::Key_Minus:
        _zoom(zoomOutFactor);
        break;
    case Qt::Key_0:
        _resetZoom();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// A new width can change what isWide() allows, so the buttons are refreshed along with the page
// geometry.
void ImagePreviewScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshChrome();
}

// Without the focus the screen would receive no key presses until it was clicked.
void ImagePreviewScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

bool ImagePreviewScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_saveButton && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // A focused Qt button uses the arrow keys to move the focus, so these keys are taken
        // before it sees them. The zoom keys need no entry: the button ignores them and they
        // travel up to the screen.
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Escape) {
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
    }
    if (watched != m_viewport)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize: {
        const int cacheWidth = _previewCacheWidth();
        // Existing pages were created for the old width, so each is given the new one before being
        // laid out again.
        for (const auto &[index, page] : m_pages)
            page->setCacheWidth(cacheWidth);
        layoutPages();
        break;
    }
    case QEvent::MouseButtonPress: {
        // Presses that no zoomed page took: a swipe between pages in the narrow layout.
        auto *mouse = static_cast<QMouseEvent *>(event);
        // No swipe can begin during a slide, since both would write m_position.
        if (!isWide() && hasImages() && mouse->button() == Qt::LeftButton && !m_paging) {
            m_swiping = true;
            m_swipeStartX = mouse->position().x();
            m_swipeStartPosition = m_position;
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_swiping && m_viewport->width() > 0) {
            const qreal dx = static_cast<QMouseEvent *>(event)->position().x() - m_swipeStartX;
            const int last = static_cast<int>(m_entries.size()) - 1;
            // Dragging left raises the position: from 1, a drag of -100 in a viewport 400 wide
            // gives 1.25. The bounds stop the first and last pictures from being pulled away from
            // their edge.
            m_position = qBound(0.0, m_swipeStartPosition - dx / m_viewport->width(), qreal(last));
            // Creates the neighbour being uncovered. The bound turns a step beyond either end into
            // the current page, which already exists.
            ensurePage(qBound(0, m_currentIndex + (dx < 0 ? 1 : -1), last));
            layoutPages();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_swiping) {
            finishSwipe();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Decides by the distance from the current index: in a viewport 400 wide, more than 80 pixels
// moves on, and exactly 80 or less slides back. A longer drag still moves one picture. Since the
// position is kept within the list, a non-zero step always has a valid target for _move().
void ImagePreviewScreen::finishSwipe()
{
    m_swiping = false;
    const qreal moved = m_position - m_currentIndex;
    const int step = moved > kSwipeThreshold ? 1 : moved < -kSwipeThreshold ? -1 : 0;
    if (step != 0) {
        _move(step);
        return;
    }
    // Not far enough: back to the current page.
    if (reducedMotionFor(this)) {
        settleOn(m_currentIndex);
        return;
    }
    const qreal from = m_position;
    const int target = m_currentIndex;
    m_paging = runMotion(
        this, kPaging,
        [this, from, target](qreal v) {
            m_position = from + (target - from) * v;
            layoutPages();
        },
        [this, target] {
            // Cleared before settling, because a non-null pointer stands for a running slide and
            // blocks new swipes.
            m_paging = nullptr;
            settleOn(target);
        });
}

} // namespace kavrel
