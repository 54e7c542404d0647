#pragma once

#include <QString>

namespace kavrel {

/// Name of the environment variable that overrides the built-in gateway origin.
inline constexpr const char *kGatewayUrlVariable = "KAVREL_GATEWAY_URL";

/// Checks a gateway address given by a developer (environment or command line) and returns it
/// as an origin ("scheme://host[:port]", no trailing slash). Accepted: an https origin, or an
/// http origin whose host is a loopback address. Throws LocalError with a message that names
/// the rejected value otherwise.
[[nodiscard]] QString checkedGatewayOrigin(const QString &address);

/// The origin to use: the checked command-line value when given, else the checked value of
/// KAVREL_GATEWAY_URL when set, else the origin fixed at build time.
[[nodiscard]] QString resolveGatewayOrigin(const QString &commandLineValue = {});

/// Name of the environment variable that overrides the built-in update server origin.
inline constexpr const char *kUpdateUrlVariable = "KAVREL_UPDATE_URL";

/// The update server's origin: the checked value of KAVREL_UPDATE_URL when set (the same rules as
/// a gateway address), else the origin fixed at build time.
[[nodiscard]] QString resolveUpdateOrigin();

} // namespace kavrel
