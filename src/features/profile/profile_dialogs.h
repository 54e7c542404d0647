#pragma once

#include "app_update_service.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

class QWidget;

namespace kavrel {

class BrandNotifier;
class ProfileController;
class SessionStore;

/// What the profile details sheet asks for next.
enum class ProfileDetailsChoice { none, editProfile, bindEmail, changePassword };

/// The "个人资料" sheet: names, role, group, e-mail and gateway, with the three edit buttons.
QCoro::Task<ProfileDetailsChoice> showProfileDetails(QWidget *context, QJsonObject user, QString gatewayHost);

/// "编辑个人资料": account and display name, saved through the controller.
QCoro::Task<bool> editProfileDialog(QWidget *context, ProfileController &controller, QJsonObject user);

/// "修改密码": current, new and repeated password, changed through the controller.
QCoro::Task<bool> changePasswordDialog(QWidget *context, ProfileController &controller);

/// "绑定邮箱": address, mail code with its send button, bound through the controller.
QCoro::Task<bool> bindEmailDialog(QWidget *context, SessionStore &store, ProfileController &controller,
                                  QString currentEmail);

/// "主题风格": every skin, the current one checked; a choice switches the skin.
QCoro::Task<void> chooseThemeSheet(QWidget *context, BrandNotifier &brands);

/// "发现新版本 …": size and brief notes; true when the user chose "下载更新".
QCoro::Task<bool> offerUpdateDialog(QWidget *context, AppUpdateInfo info);

} // namespace kavrel
