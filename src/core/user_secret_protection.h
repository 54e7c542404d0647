#pragma once

#include <QByteArray>

#include <optional>

namespace kavrel {

/// Protects bytes that only the current operating-system user may read back. On Windows the
/// user's data protection API encrypts them; elsewhere the bytes pass unchanged and the file's
/// owner-only permissions protect them.
[[nodiscard]] QByteArray protectForCurrentUser(const QByteArray &plain);

/// Reverses protectForCurrentUser; none when the bytes cannot be read back (another user's or
/// another machine's data, or damage).
[[nodiscard]] std::optional<QByteArray> unprotectForCurrentUser(const QByteArray &stored);

} // namespace kavrel
