/*
 * Runs the dialog in which the user draws one generated image a day and looks through recent
 * draws. The panel's view follows from two pieces of state, the status JSON and the summoning
 * flag: rebuild() reads both and replaces the contents of three slots. A press on the draw button
 * starts runDraw(), which rebuilds once to show the summoning animation and once more when the
 * answer is in and the minimum time has passed. Pressing a picture emits previewRequested, which
 * the dialog function at the end answers by opening the image viewer on a route of its own.
 */
#include "daily_image_draw_dialog.h"

#include "app_brand.h"
#include "app_motion.h"
#include "app_theme.h"
#include "busy_button.h"
#include "cached_gateway_image.h"
#include "frontend_dialog.h"
#include "icons.h"
#include "image_preview_screen.h"
#include "motion_effect.h"
#include "profile_user_card.h"
#include "reward_icons.h"
#include "reward_readers.h"
#include "rewards_controller.h"
#include "stable_form_dialog.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// Shared by the summoning animation and the day's picture, so the preview slot keeps its height
// when one replaces the other.
constexpr int kPreviewHeight = 180;
constexpr int kEmptyPreviewHeight = 170;
constexpr int kThumbnail = 56;
constexpr int kRecentMaxHeight = 280;

// The wait the panel falls back on when its creator passes none; a passed one can replace real
// time.
QCoro::Task<void> sleep(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

/// A pressable area around other widgets (a picture, a row of the recent list): it draws a soft
/// highlight under the pointer and a focus ring, and is pressed with the pointer, Space or Enter.
class _Pressable final : public QAbstractButton
{
public:
    explicit _Pressable(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = activeTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of one pixel leaves room for the outer half of the focus ring's pen, which is
        // 2 wide and centred on this outline.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (underMouse() || isDown())
            painter.fillPath([&] { QPainterPath p; p.addRoundedRect(box, 12, 12); return p; }(),
                             withOpacity(theme.scheme().primary, isDown() ? 0.12 : 0.06));
        if (hasFocus()) {
            painter.setPen(QPen(theme.scheme().focusRing, 2));
            painter.drawRoundedRect(box, 12, 12);
        }
    }
};

// Puts `content` in place of whatever the slot holds; the slot must have a layout, as those from
// slotWidget() do. The layout makes the slot the parent of `content`, so the builders may return
// widgets without one.
void replaceContent(QWidget *slot, QWidget *content)
{
    // A focus inside the old content would vanish with it, and the dialog would stop hearing keys
    // (Escape among them) until a click. It moves to the slot first: keys still travel up to the
    // dialog, and Tab goes on from there.
    const QWidget *focus = QApplication::focusWidget();
    if (focus && slot->isAncestorOf(focus))
        slot->setFocus(Qt::OtherFocusReason);
    QLayout *layout = slot->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Deleting the layout item leaves its widget alive, so the widget needs a deletion of its
        // own. deleteLater puts that off until control is back in the event loop, which lets a
        // handler of the old widget that is still running finish.
        if (QWidget *old = item->widget())
            old->deleteLater();
        delete item;
    }
    layout->addWidget(content);
}

// An empty holder whose place in the panel's column stays fixed while replaceContent() changes
// what is inside. Without margins of its own it adds nothing to the column's spacing.
QWidget *slotWidget()
{
    auto *slot = new QWidget;
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    return slot;
}

QLabel *chip(const QString &text)
{
    auto *label = new QLabel(text);
    // The labels come from the draw's data, so markup in them is to be shown as written and not
    // interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(u"drawChip"_s);
    label->setStyleSheet(profileChipStyle(activeTheme()));
    return label;
}

QIcon chevron(const QColor &color)
{
    return paintedIcon(16, [color](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(polylinePath({{6, 3}, {11, 8}, {6, 13}}));
    });
}

} // namespace

// --- summoning --------------------------------------------------------------------------------

DailyImageDrawSummon::DailyImageDrawSummon(const QString &caption, QWidget *parent)
    : QWidget(parent), m_caption(caption), m_cycle(new QVariantAnimation(this))
{
    setObjectName(u"drawSummon"_s);
    setFixedHeight(kPreviewHeight);
    m_cycle->setStartValue(0.0);
    m_cycle->setEndValue(1.0);
    m_cycle->setDuration(cycleMs);
    // A count of -1 repeats the cycle without end; the animation stops when this widget, its
    // parent, is destroyed, as happens when rebuild() replaces the summoning.
    m_cycle->setLoopCount(-1);
    connect(m_cycle, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_phase = value.toReal();
        update();
    });
}

bool DailyImageDrawSummon::isAnimating() const
{
    return m_cycle->state() == QAbstractAnimation::Running;
}

void DailyImageDrawSummon::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Reduced motion: the still frame of the cycle's start; the minimum time is kept all the same.
    if (!reducedMotionFor(this) && !isAnimating())
        m_cycle->start();
}

void DailyImageDrawSummon::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = activeTheme();
    const AppBrand &brand = theme.brand();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(rect().topLeft(), rect().bottomRight());
    background.setColorAt(0, withOpacity(brand.softAccent, 0.26));
    background.setColorAt(0.5, withOpacity(brand.accent, 0.16));
    background.setColorAt(1, withOpacity(brand.secondaryAccent, 0.10));
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(panel, background);

    constexpr double pi = std::numbers::pi;
    const double t = m_phase;
    const QPointF centre(width() / 2.0, 78);
    // Turns about the shared centre: the square is drawn around the origin after the translation.
    // Saving and restoring the painter keeps one square's rotation out of the next; rotate() takes
    // degrees, hence the conversion from radians.
    const auto square = [&](qreal side, double radians, const QColor &color) {
        painter.save();
        painter.translate(centre);
        painter.rotate(radians * 180.0 / pi);
        painter.setPen(QPen(color, 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(-side / 2, -side / 2, side, side), 14, 14);
        painter.restore();
    };
    square(124, 2 * pi * t, withOpacity(brand.accent, 0.55));
    // The inner square turns the other way at 0.7 of the outer one's speed: at t = 0.5 the outer
    // stands at 180 degrees, the inner at -126.
    square(96, -1.4 * pi * t, withOpacity(brand.secondaryAccent, 0.55));

    painter.save();
    painter.translate(centre);
    // The card sways and breathes on one sine: at t = 0.25 it leans about 4 degrees at scale
    // 1.005, at t = 0.75 about -4 degrees at 0.935. A full period fits the cycle, so the card's
    // last frame meets its first.
    painter.rotate(0.07 * std::sin(2 * pi * t) * 180.0 / pi);
    const qreal scale = 0.97 + 0.035 * std::sin(2 * pi * t);
    painter.scale(scale, scale);
    const QRectF card(-41, -54, 82, 108);
    QLinearGradient face(card.topLeft(), card.bottomRight());
    face.setColorAt(0, brand.accent);
    face.setColorAt(1, brand.softAccent);
    QPainterPath cardShape;
    cardShape.addRoundedRect(card, 12, 12);
    painter.fillPath(cardShape, face);
    paintRewardIcon(painter, RewardIcon::sparkle, QRectF(-14, -36, 28, 28), Qt::white);
    QFont font = painter.font();
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(card.left(), 4, card.width(), 26), Qt::AlignCenter, u"今日"_s);
    painter.restore();

    // restore() has put back the painter's own font, but the local copy is still 16 pixels and
    // bold, so both are set anew for the caption.
    QFont captionFont = font;
    captionFont.setPixelSize(13);
    captionFont.setBold(false);
    painter.setFont(captionFont);
    painter.setPen(theme.scheme().onSurface);
    painter.drawText(QRectF(0, height() - 30, width(), 22), Qt::AlignCenter, m_caption);
}

// --- the dialog's body ------------------------------------------------------------------------

DailyImageDrawPanel::DailyImageDrawPanel(RewardsController &rewards, ImageCacheService &cache, QJsonObject status,
                                         DrawWait wait, QWidget *parent)
    : QWidget(parent), m_rewards(rewards), m_cache(cache), m_status(std::move(status)),
      m_wait(wait ? std::move(wait) : DrawWait(sleep)), m_text(new TextBlock(TextRole::bodyMedium)),
      m_previewSlot(slotWidget()), m_detailsSlot(slotWidget()), m_recentSlot(slotWidget()),
      m_close(new QPushButton(u"关闭"_s, this)), m_draw(new BusyButton(QString(), this))
{
    setObjectName(u"dailyDrawPanel"_s);
    m_close->setObjectName(u"drawClose"_s);
    setButtonKind(m_close, ButtonKind::text);
    m_draw->setObjectName(u"drawButton"_s);
    m_draw->setIconSize(QSize(18, 18));
    // Auto-repeat of a held key must not reach the button as more presses.
    m_draw->setAutoRepeat(false);
    connect(m_draw, &QPushButton::clicked, this, &DailyImageDrawPanel::draw);

    auto *recentTitle = new TextBlock(TextRole::titleMedium, u"最近记录"_s);
    recentTitle->setWeight(QFont::DemiBold);
    // The close and draw buttons stay out of this column: showDailyImageDrawDialog() passes them
    // to the frame as its actions.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_text);
    column->addWidget(m_previewSlot);
    column->addWidget(m_detailsSlot);
    column->addWidget(recentTitle);
    column->addWidget(m_recentSlot);
    // Comes last because it fills the slots and sets the draw button's text, icon and state. The
    // panel is not visible yet, so the first preview appears without motion.
    rebuild();
}

// Starts a draw unless one is running. The summoning flag is tested beside the button's state
// because this method can also be called without the button.
void DailyImageDrawPanel::draw()
{
    if (!m_draw->isEnabled() || m_summoning)
        return;
    // The task starts at once and runs up to its first suspension inside this call. It is not
    // cancelled when the panel goes away, which is why runDraw() checks for that itself.
    QCoro::connect(runDraw(), this, [] {});
}

// One draw from request to result. The panel may be destroyed at either co_await, so what is
// needed in between is taken into locals first: the controller as a reference, which must outlive
// the request, and the wait as a copy. Members are touched again after the check of `self`, not
// before.
QCoro::Task<void> DailyImageDrawPanel::runDraw()
{
    const QPointer<DailyImageDrawPanel> self(this);
    m_summoning = true;
    rebuild();
    QElapsedTimer started;
    started.start();
    RewardsController &rewards = m_rewards;
    const DrawWait wait = m_wait;
    const std::optional<QJsonObject> result = co_await rewards._drawDailyImage();
    // The summoning shows at least this long, however fast the answer came.
    const auto remaining = minimumSummoning - std::chrono::milliseconds(started.elapsed());
    if (remaining.count() > 0)
        co_await wait(remaining);
    if (!self)
        co_return; // the dialog closed meanwhile
    // Without a result the earlier status stays, so the rebuild below shows the former view again
    // and offers the draw if that status still permits it.
    if (result)
        m_status = *result;
    m_summoning = false;
    rebuild();
}

// Brings the whole panel in line with m_status and m_summoning. The slot contents are created anew
// on each call, so a pointer to a widget inside a slot must not be kept across it; the text and
// the buttons are updated in place. Call it after changing either member.
void DailyImageDrawPanel::rebuild()
{
    const DailyDrawStatus status = readDailyDrawStatus(m_status);
    const QString verb = activeTheme().brand().materializeVerb;
    m_text->setText(m_summoning ? verb + u"正在回应"_s
                    : status.drawn ? u"今日已抽到一张图片"_s
                                   : u"今日可抽一次，将生成一张新的随机主题图"_s);

    QWidget *previewContent = preview();
    replaceContent(m_previewSlot, previewContent);
    if (!reducedMotionFor(this) && isVisible()) {
        // The new preview fades in while growing from 96 %.
        auto *effect = new MotionEffect(previewContent);
        previewContent->setGraphicsEffect(effect);
        // Set before the motion starts, so the new preview is not painted once at full strength
        // first. Halfway, at v = 0.5, the scale is 0.98.
        effect->setState(0, {}, 0.96);
        const QPointer<QWidget> target(previewContent);
        // Another rebuild can replace this preview before the motion ends, hence the guarded
        // pointer in the closing step. Clearing the effect there also deletes it, as the widget
        // owns it, and later repaints go straight to the screen.
        runMotion(previewContent, MotionSpec{previewSwitchMs, QEasingCurve::OutCubic},
                  [effect](qreal v) { effect->setState(v, {}, 0.96 + 0.04 * v); },
                  [target] {
                      if (target)
                          target->setGraphicsEffect(nullptr);
                  });
    }
    replaceContent(m_detailsSlot, details());
    replaceContent(m_recentSlot, recent());

    m_draw->setText(status.drawn ? u"今日已抽"_s : u"生成今日一图"_s);
    m_draw->setIcon(makeRewardIcon(RewardIcon::dice, activeTheme().scheme().onPrimary, 18));
    m_draw->setBusy(m_summoning);
    // Each of the three conditions can block the button: a draw under way, the day's image already
    // drawn, or a status that does not allow one. draw() reads the outcome back through
    // isEnabled().
    m_draw->setAvailable(!m_summoning && !status.drawn && status.allowed);
}

// Chooses between three views: the summoning while a draw runs, the day's picture if there is one
// with a URL, else the dashed placeholder. The summoning comes first, so an older picture is not
// shown during a draw.
QWidget *DailyImageDrawPanel::preview()
{
    const DailyDrawStatus status = readDailyDrawStatus(m_status);
    if (m_summoning)
        return new DailyImageDrawSummon(activeTheme().brand().materializeVerb + u"回路展开中"_s);
    const AppTheme &theme = activeTheme();
    if (status.today && !status.today->imageUrl.isEmpty()) {
        // A copy, since `status` ends with this function while the click handler below keeps using
        // the draw.
        const DailyDraw today = *status.today;
        auto *area = new _Pressable;
        area->setObjectName(u"drawPreview"_s);
        area->setAccessibleName(u"每日一图 "_s + today.badge());
        area->setFixedHeight(kPreviewHeight);
        CachedGatewayImage::Config config;
        config.url = today.imageUrl;
        config.height = kPreviewHeight;
        config.fit = ImageFit::cover;
        config.borderRadius = 16;
        auto *image = new CachedGatewayImage(m_cache, config, area);
        // The picture covers the whole area and would otherwise take the press meant for it.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *badge = new QLabel(today.badge(), area);
        badge->setTextFormat(Qt::PlainText);
        badge->setObjectName(u"drawBadge"_s);
        badge->setStyleSheet(u"QLabel { background: %1; color: white; border-radius: 10px; padding: 3px 10px; "
                             "font-weight: 600; }"_s.arg(styleColor(withOpacity(Qt::black, 0.55))));
        auto *layout = new QVBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(image);
        // The badge lies over the picture outside the layout, so it has to be given its size
        // before its height can place it. A badge 24 high lands at y = 180 - 24 - 12 = 144, which
        // leaves 12 pixels below it.
        badge->adjustSize();
        badge->move(12, kPreviewHeight - badge->height() - 12);
        badge->raise();
        connect(area, &QAbstractButton::clicked, this,
                [this, today] { Q_EMIT previewRequested(today.imageUrl, today.badge()); });
        return area;
    }
    auto *empty = new QLabel(u"抽卡后显示今日图片"_s);
    empty->setObjectName(u"drawEmptyPreview"_s);
    empty->setTextFormat(Qt::PlainText);
    empty->setAlignment(Qt::AlignCenter);
    empty->setFixedHeight(kEmptyPreviewHeight);
    empty->setStyleSheet(u"QLabel { background: %1; color: %2; border: 1px dashed %3; border-radius: 16px; }"_s.arg(
        styleColor(withOpacity(theme.brand().softAccent, 0.18)), styleColor(theme.scheme().onSurfaceVariant),
        styleColor(withOpacity(theme.scheme().outlineVariant, 0.8))));
    return empty;
}

QWidget *DailyImageDrawPanel::details()
{
    const DailyDrawStatus status = readDailyDrawStatus(m_status);
    // Chips need a draw of today to describe. During the summoning a line of text stands in even
    // if the status has one.
    if (m_summoning || !status.today) {
        auto *line = new TextBlock(TextRole::bodySmall, m_summoning ? u"命运牌面正在翻开..."_s
                                                                     : u"评分按图片清晰度、线路模式和生成完成度计算。"_s);
        line->setTone(TextTone::onSurfaceVariant);
        return line;
    }
    auto *row = new QWidget;
    row->setObjectName(u"drawChips"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const DailyDraw &today = *status.today;
    layout->addWidget(chip(u"评分: %1 · %2"_s.arg(today.rarity, today.score)));
    layout->addWidget(chip(u"清晰度: "_s + today.qualityModeLabel));
    layout->addWidget(chip(u"线路: "_s + today.imageModeLabel));
    // Takes the spare width, so the chips keep their own size at the left.
    layout->addStretch(1);
    return row;
}

// Builds one row for each recent draw, in the order of the status, inside a scroll area. A row
// with a picture can be pressed and opens the viewer; one without is a plain widget with an icon
// in the thumbnail's place.
QWidget *DailyImageDrawPanel::recent()
{
    const DailyDrawStatus status = readDailyDrawStatus(m_status);
    const AppTheme &theme = activeTheme();
    if (status.recent.isEmpty()) {
        auto *none = new TextBlock(TextRole::bodySmall, u"暂无记录"_s);
        none->setTone(TextTone::onSurfaceVariant);
        return none;
    }
    auto *list = new QWidget;
    list->setObjectName(u"drawRecent"_s);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const DailyDraw &draw : status.recent) {
        const bool hasImage = !draw.imageUrl.isEmpty();
        QWidget *row = hasImage ? new _Pressable : new QWidget;
        row->setObjectName(u"drawRecentRow"_s);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 6, 10, 6);
        layout->setSpacing(12);
        if (hasImage) {
            CachedGatewayImage::Config config;
            config.url = draw.imageUrl;
            config.width = kThumbnail;
            config.height = kThumbnail;
            config.borderRadius = 10;
            // Decoded at the size shown, not at the picture's 1024 pixels.
            config.cacheWidth = int(std::ceil(kThumbnail * devicePixelRatioF()));
            auto *thumb = new CachedGatewayImage(m_cache, config);
            thumb->setFixedSize(kThumbnail, kThumbnail);
            thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(thumb);
        } else {
            auto *placeholder = new QLabel;
            placeholder->setFixedSize(kThumbnail, kThumbnail);
            placeholder->setAlignment(Qt::AlignCenter);
            placeholder->setPixmap(makeRewardIcon(RewardIcon::image, theme.scheme().onSurfaceVariant, 24).pixmap(24, 24));
            placeholder->setStyleSheet(u"QLabel { background: %1; border-radius: 10px; }"_s.arg(
                styleColor(withOpacity(theme.brand().softAccent, 0.22))));
            layout->addWidget(placeholder);
        }
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *line = new TextBlock(TextRole::bodyMedium, draw.recentLine());
        line->setWeight(QFont::DemiBold);
        auto *modes = new TextBlock(TextRole::bodySmall, draw.modeLine());
        modes->setTone(TextTone::onSurfaceVariant);
        texts->addWidget(line);
        texts->addWidget(modes);
        layout->addLayout(texts, 1);
        // The cast succeeds for the rows made with a picture above, so a plain row gets neither
        // the chevron nor a click handler.
        if (auto *pressable = dynamic_cast<_Pressable *>(row)) {
            auto *mark = new QLabel;
            mark->setPixmap(chevron(theme.scheme().onSurfaceVariant).pixmap(16, 16));
            layout->addWidget(mark);
            pressable->setAccessibleName(draw.recentLine());
            // Runs after the chevron has joined the layout: by now the thumbnail, both texts and
            // the chevron are children of the row, and each lets the pointer through to it. A
            // child added later would keep presses for itself.
            for (QWidget *child : row->findChildren<QWidget *>())
                child->setAttribute(Qt::WA_TransparentForMouseEvents);
            // `draw` is captured by value; the list it refers to ends with this function.
            connect(pressable, &QAbstractButton::clicked, this,
                    [this, draw] { Q_EMIT previewRequested(draw.imageUrl, draw.badge()); });
        }
        column->addWidget(row);
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"drawRecentScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the background fill on for the widget it is given.
    list->setAutoFillBackground(false);
    scroll->setMaximumHeight(kRecentMaxHeight);
    // Short lists get their full height without scrolling: three rows of 68 (a thumbnail of 56 and
    // margins of 12) with two gaps of 4 need 212. Five need 356, so the area stops at 280 and
    // scrolls.
    scroll->setMinimumHeight(std::min(kRecentMaxHeight, list->sizeHint().height()));
    return scroll;
}

// --- the dialog -------------------------------------------------------------------------------

namespace {

// Opens the viewer on a single picture with saving allowed, and finishes when that route does. The
// parameters are taken by value because the coroutine can outlive the call that started it;
// `cache` is a plain pointer and must outlive the viewer.
QCoro::Task<void> openDrawPreview(QPointer<QWidget> context, ImageCacheService *cache, QString url, QString caption)
{
    PreviewImageEntry entry;
    entry.url = url;
    entry.displayName = u"每日一图"_s;
    entry.prompt = caption;
    FrontendDialogBuilder builder = [cache, entry](FrontendDialogRoute &route) -> QWidget * {
        auto *preview = new ImagePreviewScreen(*cache, {entry}, 0, true);
        // The route is also the connection's context, so the connection ends with it and the
        // captured reference is not used afterwards. The viewer does not close itself here; it
        // asks, and the route ends.
        QObject::connect(preview, &ImagePreviewScreen::closeRequested, &route,
                         [&route] { route.done(FrontendDialogRoute::dismissed); });
        return preview;
    };
    // A context that is already gone means there is nothing to open the viewer over, and the task
    // simply ends.
    if (context)
        co_await showFrontendDialog(context, std::move(builder));
}

} // namespace

// Shows the dialog and finishes when its route is done. `status` is copied into the builder and on
// into the panel, which replaces its own copy after a draw; the caller's object stays as it was.
// `rewards` and `cache` are held by reference and must outlive the dialog.
QCoro::Task<void> showDailyImageDrawDialog(QWidget *context, RewardsController &rewards, ImageCacheService &cache,
                                           QJsonObject status)
{
    FrontendDialogBuilder builder = [&rewards, &cache, status](FrontendDialogRoute &route) -> QWidget * {
        auto *panel = new DailyImageDrawPanel(rewards, cache, status);
        QObject::connect(panel->closeButton(), &QPushButton::clicked, &route,
                         [&route] { route.done(FrontendDialogRoute::dismissed); });
        auto *dialog = new StableFormDialog(u"每日一图"_s, panel, {panel->closeButton(), panel->drawButton()});
        // The frame fills the route and keeps its column narrower than 640 itself.
        dialog->setObjectName(u"dailyDrawDialog"_s);
        QObject::connect(panel, &DailyImageDrawPanel::previewRequested, dialog,
                         [dialog, &cache](const QString &url, const QString &caption) {
                             // Started as a separate task, so the signal handler returns while the
                             // viewer is open and the dialog stays beneath in its present state.
                             // The URL and caption are copied into the task's parameters, as the
                             // signal's references end with the emission.
                             QCoro::connect(openDrawPreview(dialog, &cache, url, caption), dialog, [] {});
                         });
        return dialog;
    };
    co_await showFrontendDialog(context, std::move(builder));
}

} // namespace kavrel
