#pragma once

#include <QString>

namespace kavrel::sim {

// The rules and texts shared by the account families (sign-in and registration, the user's own account).

inline const QString kUsernamePattern = QStringLiteral("^[a-z][a-z0-9_-]{3,23}$");
inline constexpr int kMaxEmailLength = 254;
inline constexpr int kMaxPasswordLength = 128;

inline const QString kWeakPassword = QStringLiteral("密码至少 10 位，需包含大小写字母、数字和特殊字符。");
inline const QString kBadMailCode = QStringLiteral("验证码错误或已过期。");
inline const QString kBadEmail = QStringLiteral("邮箱格式不正确。");
inline const QString kEmailTaken = QStringLiteral("该邮箱已被其他账号绑定。");
inline const QString kUsernameTaken = QStringLiteral("用户名已存在");
inline const QString kReservedUsername = QStringLiteral("该账号名是保留名称，请换一个。");

/// The purpose of mail codes that prove an address before it is bound to an account.
inline const QString kPurposeBind = QStringLiteral("bind");

/// A plausible address: no blanks, one "@", a dot in the domain.
[[nodiscard]] bool looksLikeEmail(const QString &email);

/// Names that would pass for the gateway itself; nobody may take them.
[[nodiscard]] bool isReservedUsername(const QString &username);

} // namespace kavrel::sim
