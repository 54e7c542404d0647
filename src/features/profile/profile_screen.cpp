/*
 * Lays out the profile tab and connects it to the controllers that do the work. A click starts a
 * controller method or opens a page, sheet or dialog; controller signals and store observers then
 * lead back into refreshUser, refreshState and refreshBadge, which copy current values into the
 * widgets. Flows that wait for the user run as tasks attached to the screen, and the coroutines
 * here hold it through a QPointer because it can be destroyed during a wait. The constructor must
 * build the menu before the first refresh, since the refresh methods use its entries directly.
 */
#include "profile_screen.h"

#include "action_bottom_notice.h"
#include "api_error.h"
#include "action_icons.h"
#include "app_bar_button.h"
#include "app_brand.h"
#include "app_context.h"
#include "app_title_bar.h"
#include "bottom_notice.h"
#include "brand_notifier.h"
#include "center_notice.h"
#include "daily_image_draw_dialog.h"
#include "daily_reward_card.h"
#include "desktop_avatar_crop.h"
#include "feedback_screen.h"
#include "frontend_page_frame.h"
#include "frontend_section.h"
#include "frontend_state_card.h"
#include "gallery_collections_screen.h"
#include "image_preview_screen.h"
#include "image_save_flow.h"
#include "level_rewards_sheet.h"
#include "notifications_screen.h"
#include "page_stack.h"
#include "png_metadata_switch.h"
#include "points_sheet.h"
#include "profile_controller.h"
#include "profile_dialogs.h"
#include "profile_menu_entry.h"
#include "profile_user_card.h"
#include "providers.h"
#include "reward_readers.h"
#include "rewards_controller.h"
#include "screen_page.h"
#include "task_outcome.h"
#include "text_block.h"
#include "theme_controller.h"
#include "unread_notifications.h"
#include "value_parsers.h"
#include "widget_environment.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// Stacks the entries in list order; the layout makes the body their parent, so they are deleted
// with it.
QWidget *sectionBody(const QList<QWidget *> &entries)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (QWidget *entry : entries)
        column->addWidget(entry);
    return body;
}

// Shows the sheet, then at most one of the dialogs it can ask for; the sheet does not reopen
// afterwards. `user` is the record as it was when the sheet opened, and the dialogs start from
// that same copy.
QCoro::Task<void> runDetails(QPointer<ProfileScreen> screen, SessionStore *store, ProfileController *controller,
                             QJsonObject user, QString host)
{
    const ProfileDetailsChoice choice = co_await showProfileDetails(screen, user, host);
    // The screen may have gone while the sheet was open. Its controller is its child and would
    // have gone with it, so this check also covers the raw controller pointer used below.
    if (!screen)
        co_return;
    switch (choice) {
    case ProfileDetailsChoice::editProfile:
        co_await editProfileDialog(screen, *controller, user);
        break;
    case ProfileDetailsChoice::changePassword:
        co_await changePasswordDialog(screen, *controller);
        break;
    case ProfileDetailsChoice::bindEmail:
        co_await bindEmailDialog(screen, *store, *controller, textOr(user.value("email"_L1)).trimmed());
        break;
    case ProfileDetailsChoice::none:
        break;
    }
}

// Crops the picked image, then hands the result to the upload. An empty result ends the flow
// silently, an exception ends it with a notice, and a path names a cropped file that this function
// must either delete or pass on.
QCoro::Task<void> runAvatarFlow(QPointer<ProfileScreen> screen, ProfileController *controller, QString picked)
{
    std::optional<QString> cropped;
    try {
        cropped = co_await cropDesktopAvatar(screen, picked);
    } catch (...) {
        // The crop can also fail after the screen has gone; then there is nowhere to show the
        // notice.
        if (screen)
            showCenterNotice(screen, u"无法读取这张图片，请换一张重试。"_s);
        co_return;
    }
    if (!cropped)
        co_return;
    if (!screen) {
        QFile::remove(*cropped); // nobody is left to upload it
        co_return;
    }
    controller->uploadAvatar(*cropped);
}

QCoro::Task<void> runUpdateOffer(QPointer<ProfileScreen> screen, AppUpdateInfo info)
{
    const bool accepted = co_await offerUpdateDialog(screen, info);
    // `screen` is checked after the wait, since the download goes through its controller.
    if (accepted && screen)
        screen->controller().downloadUpdate();
}

} // namespace

// Order matters here: widgets and menu first, then the connections and observers, then one
// explicit refresh of each kind, and last the reload, whose signals find everything in place.
ProfileScreen::ProfileScreen(AppContext &context, Observable<int> &reloads, QWidget *parent)
    : QWidget(parent), m_context(context),
      m_controller(new ProfileController(context.store, context.store.appUpdateProvider(), this)),
      m_card(new ProfileUserCard(context.store.imageCache())), m_refresh(appBarButton(u"刷新账号信息"_s, u"profileRefresh"_s)),
      m_checkInCard(new DailyRewardCard(RewardIcon::calendar, u"每日签到"_s)),
      m_drawCard(new DailyRewardCard(RewardIcon::dice, u"每日一图"_s))
{
    setObjectName(u"profileScreen"_s);
    auto *title = new TextBlock(TextRole::headlineSmall, u"我的"_s);
    title->setWeight(QFont::Bold);
    connect(m_refresh, &QToolButton::clicked, m_controller, &ProfileController::_refreshProfile);
    // F5 stands in for pulling the list down.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Limits F5 to moments when the focus is in this screen or one of its children, so other pages
    // keep the key.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, m_controller, &ProfileController::_refreshProfile);
    auto *header = new QHBoxLayout;
    header->addWidget(title, 1);
    header->addWidget(m_refresh);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(14);
    column->addLayout(header);
    column->addWidget(m_card);
    m_checkInCard->setObjectName(u"checkInCard"_s);
    m_drawCard->setObjectName(u"drawCard"_s);
    column->addWidget(m_checkInCard);
    column->addWidget(m_drawCard);
    buildMenu(column);
    column->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollingColumn(content, 760));

    connect(m_card, &ProfileUserCard::uploadRequested, this, &ProfileScreen::_pickAndUploadAvatar);
    connect(m_card, &ProfileUserCard::avatarTapped, this, &ProfileScreen::openAvatarPreview);
    connect(m_card, &ProfileUserCard::levelRequested, this, &ProfileScreen::openLevelRewards);
    connect(m_card, &ProfileUserCard::pointsRequested, this, &ProfileScreen::openPoints);
    RewardsController &rewards = m_controller->rewards();
    connect(m_checkInCard, &DailyRewardCard::clicked, &rewards, &RewardsController::_dailyCheckIn);
    connect(m_drawCard, &DailyRewardCard::clicked, this, &ProfileScreen::openDailyDraw);
    connect(&rewards, &RewardsController::changed, this, &ProfileScreen::refreshState);
    connect(&rewards, &RewardsController::centerNotice, this,
            [this](const QString &message) { showCenterNotice(this, message); });
    connect(&rewards, &RewardsController::bottomNotice, this,
            [this](const QString &message) { showBottomNotice(this, message); });

    connect(m_controller, &ProfileController::changed, this, &ProfileScreen::refreshState);
    connect(m_controller, &ProfileController::centerNotice, this,
            [this](const QString &message) { showCenterNotice(this, message); });
    connect(m_controller, &ProfileController::bottomNotice, this,
            [this](const QString &message) { showBottomNotice(this, message); });
    connect(m_controller, &ProfileController::updateAvailable, this, &ProfileScreen::offerUpdate);
    connect(m_controller, &ProfileController::installerReady, this, [this](const QString &path) {
        showActionBottomNotice(this, u"安装包已下载并通过校验：%1"_s.arg(path), u"打开文件夹"_s,
                               [path] { openContainingFolder(path); });
    });
    connect(m_controller, &ProfileController::logoutFailed, this, [this](const QString &message) {
        // The action runs whenever the user presses it, possibly after the controller has been
        // destroyed, so it holds a QPointer and does nothing in that case.
        const QPointer<ProfileController> controller(m_controller);
        showActionBottomNotice(this, message, u"仍然退出"_s, [controller] {
            if (controller)
                controller->signOutLocally();
        });
    });
    connect(m_controller, &ProfileController::signedOut, this, [this] {
        // Replacing the whole stack, instead of pushing, leaves no signed-in page under the login
        // page.
        if (PageStack *pages = PageStack::of(this))
            pages->replaceAll(m_context.makeLogin());
    });

    m_context.store.authStateProvider.observe(this, [this](const auto &, const auto &) { refreshUser(); });
    m_context.store.notificationSummaryProvider.observe(this, [this](const auto &, const auto &) { refreshBadge(); });
    m_context.store.historyRetentionProvider.observe(this, [this](const auto &, const auto &) { refreshUser(); });
    // The icon is made in a fixed colour, so it has to be made again after a theme change.
    const auto paintRefresh = [this] {
        m_refresh->setIcon(makeActionIcon(ActionIcon::refresh, activeTheme().scheme().onSurface, 22));
    };
    paintRefresh();
    // refreshState has to run too, because the theme entry shows the brand's name and the reward
    // cards take their colours from the brand.
    connect(&m_context.themes, &ThemeController::themeChanged, this, [this, paintRefresh] {
        paintRefresh();
        refreshUser();
        refreshState();
    });
    // The counter's values are ignored; a change of it is the request to reload.
    reloads.observe(this, [this](int, int) { m_controller->reload(); });

    refreshUser();
    refreshState();
    refreshBadge();
    // The tab is built when it is first shown, after the shell counted that visit: the first load
    // (summaries and the silent update check) happens here.
    m_controller->reload();
}

// Makes the chevron rows that run their own action, with this screen as the connection's context.
// The cache and sign-out rows are built directly because they need another trailing mark.
ProfileMenuEntry *ProfileScreen::entry(const QString &objectName, const QString &title, const QString &subtitle,
                                       std::function<void()> action)
{
    auto *item = new ProfileMenuEntry(title, subtitle);
    item->setObjectName(objectName);
    connect(item, &ProfileMenuEntry::clicked, this, std::move(action));
    return item;
}

void ProfileScreen::buildMenu(QVBoxLayout *column)
{
    column->addWidget(entry(u"entryGallery"_s, u"我的画廊"_s, u"查看收藏、点赞和自己发布到画廊的作品"_s,
                            [this] {
                                // Without a page stack around the screen the click does nothing,
                                // and no page is created that would have no owner.
                                if (PageStack *pages = PageStack::of(this))
                                    pages->push(new GalleryCollectionsScreen(m_context));
                            }));
    m_notificationsEntry = entry(u"entryNotifications"_s, u"通知"_s, u"评论、点赞、收藏和反馈处理进度"_s,
                                 [this] { openNotifications(); });
    column->addWidget(m_notificationsEntry);

    ProfileMenuEntry *details = entry(u"entryDetails"_s, u"个人资料"_s, u"查看账号资料与额度，修改昵称、邮箱和密码"_s,
                                      [this] { _showProfileDetails(); });
    ProfileMenuEntry *feedback = entry(u"entryFeedback"_s, u"反馈与许愿"_s,
                                       u"提交问题、建议，或希望新增的功能、模型、主题和参数"_s,
                                       [this] {
                                           if (PageStack *pages = PageStack::of(this))
                                               pages->push(new FeedbackScreen(m_context));
                                       });
    column->addWidget(new FrontendSection(u"账号与帮助"_s, IconKind::info, sectionBody({details, feedback})));

    ProfileMenuEntry *console = entry(u"entryConsole"_s, u"系统管理"_s, u"管理用户、服务线路、系统设置与备份"_s,
                                      [this] { pushPreparing(u"系统管理"_s); });
    ProfileMenuEntry *announcements = entry(u"entryAnnouncements"_s, u"公告福利"_s,
                                            u"发布公告，给全员发放生图和改图额度"_s,
                                            [this] { pushPreparing(u"公告福利"_s); });
    console->setEmphasis(true);
    announcements->setEmphasis(true);
    // Built whoever is signed in and kept in m_adminSection; refreshUser decides from the current
    // user whether it shows.
    m_adminSection = new FrontendSection(u"管理工具"_s, IconKind::check, sectionBody({console, announcements}));
    m_adminSection->setObjectName(u"adminSection"_s);
    column->addWidget(m_adminSection);

    // These subtitles start empty, which hides their line until refreshState fills them in.
    m_themeEntry = entry(u"entryTheme"_s, u"主题风格"_s, {}, [this] { _chooseTheme(); });
    m_updateEntry = entry(u"entryUpdate"_s, u"检查更新"_s, {}, [this] { m_controller->checkUpdate(); });
    m_cacheEntry = new ProfileMenuEntry(u"图片缓存"_s, {}, ProfileMenuEntry::Trailing::remove);
    m_cacheEntry->setObjectName(u"entryCache"_s);
    connect(m_cacheEntry, &ProfileMenuEntry::clicked, m_controller, &ProfileController::clearCache);
    auto *pngText = new PngMetadataSwitch(m_context.store.sharedPrefs());
    column->addWidget(new FrontendSection(u"应用设置"_s, IconKind::info,
                                          sectionBody({m_themeEntry, m_updateEntry, m_cacheEntry, pngText})));

    m_logoutEntry = new ProfileMenuEntry(u"退出登录"_s, {}, ProfileMenuEntry::Trailing::none);
    m_logoutEntry->setObjectName(u"entryLogout"_s);
    m_logoutEntry->setEmphasis(true);
    connect(m_logoutEntry, &ProfileMenuEntry::clicked, m_controller, &ProfileController::logout);
    column->addWidget(m_logoutEntry);
}

// Also works when nobody is signed in: the empty optional goes to the card as it is, and the admin
// section is hidden without reading the user.
void ProfileScreen::refreshUser()
{
    const std::optional<QJsonObject> &user = m_context.store.authStateProvider.value();
    m_card->setUser(user, m_context.store.historyRetentionProvider.value());
    m_adminSection->setVisible(user && _hasSystemManagement(*user));
}

void ProfileScreen::refreshState()
{
    const ProfileController &c = *m_controller;
    m_card->setUploading(c.uploadingAvatar());
    m_refresh->setEnabled(!c.refreshing());
    m_themeEntry->setSubtitle(m_context.brands.brand().appName);
    m_updateEntry->setSubtitle(u"当前版本 "_s + c.currentVersionName());
    // A check passes no share, so the ring spins; a download passes its progress, which is drawn
    // as an arc once it is known.
    m_updateEntry->setBusy(c.checkingUpdate() || c.downloadingUpdate(),
                           c.downloadingUpdate() ? c.downloadProgress() : std::nullopt);
    // The dot marks an update that is waiting and goes off while the download runs. The first
    // operand keeps an empty optional from being read.
    m_updateEntry->setDot(c.updateInfo() && c.updateInfo()->hasUpdate && !c.downloadingUpdate());
    m_updateEntry->setEnabled(!c.checkingUpdate() && !c.downloadingUpdate());
    m_cacheEntry->setSubtitle(u"当前缓存 "_s + ProfileController::_formatBytes(c.cacheSize().value_or(0)));
    m_cacheEntry->setBusy(c.clearingCache());
    m_cacheEntry->setEnabled(!c.clearingCache());
    m_logoutEntry->setBusy(c.loggingOut());
    m_logoutEntry->setEnabled(!c.loggingOut());
    refreshRewardCards();
}

void ProfileScreen::refreshBadge()
{
    // The badge shows "99+" from 100 on, so larger counts can be cut to 100, which also keeps the
    // cast to int lossless: 250 becomes 100, and a negative count becomes 0 and hides the badge.
    m_notificationsEntry->setBadge(int(std::clamp<qint64>(heldUnreadCount(m_context.store), 0, 100)));
}

void ProfileScreen::refreshRewardCards()
{
    const RewardsController &rewards = m_controller->rewards();
    const AppBrand &brand = m_context.brands.brand();

    // The check-in card reads an empty status while the first one is on its way.
    const QJsonObject checkIn = rewards.checkInStatus().data.value_or(QJsonObject());
    const bool signedToday = checkedInToday(checkIn);
    m_checkInCard->setIconColor(brand.tertiaryAccent);
    m_checkInCard->setSubtitle(checkInSubtitle(checkIn));
    m_checkInCard->setTrailing(signedToday ? u"已签到"_s : u"去签到"_s,
                               signedToday ? brand.tertiaryAccent : brand.accent);
    m_checkInCard->setBusy(rewards.checkingIn());
    // The card stays off once today's check-in is done and while a request runs.
    m_checkInCard->setEnabled(!rewards.checkingIn() && !signedToday);

    const AsyncValue<QJsonObject> &draw = rewards.drawStatus();
    // Data wins over an error. If both are present, the card keeps showing the data in its normal
    // colour; the error look needs an error with no data.
    m_drawCard->setIconColor(draw.hasError() && !draw.hasData() ? brand.secondaryAccent : brand.accent);
    if (draw.hasData()) {
        const DailyDrawStatus status = readDailyDrawStatus(*draw.data);
        m_drawCard->setSubtitle(drawCardSubtitle(status));
        m_drawCard->setTrailing(status.drawn ? u"查看记录"_s : u"去抽卡"_s, brand.accent);
    } else if (draw.hasError()) {
        m_drawCard->setSubtitle(friendlyError(draw.error, u"每日一图暂时没接通，请稍后重试。"_s));
        // This label goes with openDailyDraw, which reloads the status instead of opening the
        // dialog when there is no data.
        m_drawCard->setTrailing(u"重试"_s, brand.secondaryAccent);
    } else {
        m_drawCard->setSubtitle(u"正在读取今日状态"_s);
    }
    m_drawCard->setBusy(rewards.drawing() || draw.isLoading());
    m_drawCard->setEnabled(!rewards.drawing() && !draw.isLoading());
}

void ProfileScreen::openDailyDraw()
{
    RewardsController &rewards = m_controller->rewards();
    const AsyncValue<QJsonObject> &draw = rewards.drawStatus();
    // The card is disabled in the same states; checking again covers a state that moved before the
    // card was refreshed.
    if (rewards.drawing() || draw.isLoading())
        return;
    if (!draw.hasData()) {
        rewards.reloadDrawStatus(); // "重试": only the draw status again
        return;
    }
    // `*draw.data` has a value here because the branch above returns without one. The empty
    // callback means that nothing is left to do once the dialog closes.
    QCoro::connect(showDailyImageDrawDialog(this, rewards, m_context.store.imageCache(), *draw.data), this, [] {});
}

void ProfileScreen::openPoints()
{
    // The summary call is passed to the sheet without being awaited here, so this method does not
    // wait for the answer.
    QCoro::connect(showPointsSheet(this, m_context.store.gatewayClient().getPointsSummary(),
                                   m_context.brands.brand().accent),
                   this, [] {});
}

void ProfileScreen::openLevelRewards()
{
    const std::optional<QJsonObject> &user = m_context.store.authStateProvider.value();
    // Signed out gives a null value and a user without the key an undefined one, so the sheet has
    // to accept both.
    const QJsonValue levelInfo = user ? user->value("level_info"_L1) : QJsonValue();
    QCoro::connect(showLevelRewardsSheet(this, levelInfo, m_context.brands.brand().accent, m_context.store), this,
                   [] {});
}

void ProfileScreen::_pickAndUploadAvatar()
{
    // One upload at a time: the picker does not even open while one runs.
    if (m_controller->uploadingAvatar())
        return;
    const QString picked = QFileDialog::getOpenFileName(window(), u"选择头像"_s, QString(),
                                                        u"图片 (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"_s);
    if (picked.isEmpty())
        return;
    QCoro::connect(runAvatarFlow(this, m_controller, picked), this, [] {});
}

void ProfileScreen::openAvatarPreview()
{
    const std::optional<QJsonObject> &user = m_context.store.authStateProvider.value();
    const QString url = user ? textOr(user->value("avatar_url"_L1)).trimmed() : QString();
    if (url.isEmpty()) {
        showCenterNotice(this, u"当前没有头像"_s);
        return;
    }
    // `user` has a value here: without one the url is empty and the method has returned above.
    const QString name = textOr(user->value("display_name"_L1)).trimmed();
    PreviewImageEntry entry;
    entry.url = url;
    entry.displayName = name.isEmpty() ? u"头像"_s : name;
    PageStack *pages = PageStack::of(this);
    if (!pages)
        return;
    auto *preview = new ImagePreviewScreen(m_context.store.imageCache(), {entry}, 0, true);
    // The stack is the context, so the connection ends with it and the lambda does not run on a
    // deleted stack.
    connect(preview, &ImagePreviewScreen::closeRequested, pages, [pages] { pages->pop(); });
    pages->push(preview);
}

void ProfileScreen::_showProfileDetails()
{
    // With nobody signed in, the sheet gets an empty object and shows its fallback texts. For the
    // gateway, the host alone is passed on, without scheme, port or path.
    const QJsonObject user = m_context.store.authStateProvider.value().value_or(QJsonObject());
    const QString host = QUrl(m_context.store.gatewayClient().baseUrl()).host();
    QCoro::connect(runDetails(this, &m_context.store, m_controller, user, host), this, [] {});
}

void ProfileScreen::_chooseTheme()
{
    QCoro::connect(chooseThemeSheet(this, m_context.brands), this, [] {});
}

void ProfileScreen::offerUpdate()
{
    // The info is copied into the task, so a later change in the controller does not alter the
    // open offer.
    if (const auto &info = m_controller->updateInfo())
        QCoro::connect(runUpdateOffer(this, *info), this, [] {});
}

void ProfileScreen::openNotifications()
{
    PageStack *pages = PageStack::of(this);
    if (!pages)
        return;
    auto *inbox = new NotificationsScreen(m_context);
    // Closing the inbox restarts the pending values (its reads and marks changed the count), unless
    // it went because the session ended.
    connect(inbox, &QObject::destroyed, m_controller, [this] {
        if (m_context.store.gatewayClient().sessionUserId())
            m_controller->_refreshCacheSize();
    });
    pages->push(followingBackground(m_context.themes, inbox));
}

QWidget *ProfileScreen::makePreparingPage(const QString &title)
{
    auto *page = new QWidget;
    page->setObjectName(u"preparingPage"_s);
    auto *bar = new AppTitleBar(title);
    // The stack is looked up when the button is pressed, because the page is not in one while it
    // is being built.
    connect(bar, &AppTitleBar::backRequested, page, [page] {
        if (PageStack *pages = PageStack::of(page))
            pages->pop();
    });
    auto *card = new FrontendStateCard(title, u"这一栏目正在准备中，敬请期待。"_s, IconKind::info);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(new FrontendPageFrame(card, 560), 1);
    return followingBackground(m_context.themes, page);
}

void ProfileScreen::pushPreparing(const QString &title)
{
    // The stack is looked up first, so a page is made only when something can take it.
    if (PageStack *pages = PageStack::of(this))
        pages->push(makePreparingPage(title));
}

} // namespace kavrel
