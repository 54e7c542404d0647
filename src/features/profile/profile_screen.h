#pragma once

#include "observable.h"

#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace kavrel {

struct AppContext;
class DailyRewardCard;
class FrontendSection;
class ProfileController;
class ProfileMenuEntry;
class ProfileUserCard;

/// The "我的" tab: the user card, the menu to everything else (gallery collections, notifications,
/// profile details, feedback, the console, skins, updates, the image cache) and sign-out. The
/// logic lives in its ProfileController; this widget shows it and asks the user.
class ProfileScreen final : public QWidget
{
    Q_OBJECT

public:
    /// `reloads` is the home shell's reload counter of this tab.
    ProfileScreen(AppContext &context, Observable<int> &reloads, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ProfileScreen)

    [[nodiscard]] ProfileController &controller() const { return *m_controller; }

    /// Picks a picture, crops it and uploads it.
    void _pickAndUploadAvatar();
    /// The details sheet, then the dialog it asks for.
    void _showProfileDetails();
    void _chooseTheme();
    /// Asks the user to confirm the update offered by the controller, then downloads it.
    void offerUpdate();
    /// The draw card: the dialog with the status shown, or the status again after a failure.
    void openDailyDraw();
    /// The "积分" chip: the points sheet with a fresh summary.
    void openPoints();
    /// The "等级" chip: the level rewards sheet.
    void openLevelRewards();

private:
    void buildMenu(QVBoxLayout *column);
    void refreshUser();
    void refreshState();
    void refreshRewardCards();
    /// The "通知" badge: the held summary's unread count.
    void refreshBadge();
    void openAvatarPreview();
    /// Pushes the notifications inbox; the pending values restart when it closes.
    void openNotifications();
    /// TEMPORARY: entries whose screens come with later issues push the shell's "being prepared"
    /// card until then.
    void pushPreparing(const QString &title);
    [[nodiscard]] QWidget *makePreparingPage(const QString &title);
    [[nodiscard]] ProfileMenuEntry *entry(const QString &objectName, const QString &title, const QString &subtitle,
                                          std::function<void()> action);

    AppContext &m_context;
    ProfileController *m_controller;
    ProfileUserCard *m_card;
    QToolButton *m_refresh;
    DailyRewardCard *m_checkInCard;
    DailyRewardCard *m_drawCard;
    ProfileMenuEntry *m_notificationsEntry = nullptr;
    ProfileMenuEntry *m_themeEntry = nullptr;
    ProfileMenuEntry *m_updateEntry = nullptr;
    ProfileMenuEntry *m_cacheEntry = nullptr;
    ProfileMenuEntry *m_logoutEntry = nullptr;
    FrontendSection *m_adminSection = nullptr;
};

} // namespace kavrel
