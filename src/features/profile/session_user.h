#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kavrel {

class SessionStore;

/// The id of the user the client's session belongs to now; none when nobody is signed in.
[[nodiscard]] std::optional<QString> sessionUserOf(SessionStore &store);

/// Applies an updated user record (auth state, quota, retention) when the session still belongs to
/// `startedFor`, the user an operation started for, and the record is that user's. An answer that
/// arrives after a sign-out or a switch of account belongs to nobody now: publishing it would bring
/// the old user back. Returns whether it was applied.
bool applyUserFor(SessionStore &store, const std::optional<QString> &startedFor, const QJsonObject &user);

} // namespace kavrel
