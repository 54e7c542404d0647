#pragma once

#include "http_helpers.h"

namespace kavrel::sim {

class RouteTable;
class SimState;
struct SimUser;

// Each endpoint family adds its routes from its own source file.

/// Bootstrap record, sign-in, sign-out, current user, registration, mail codes, password reset.
void addAuthRoutes(RouteTable &routes, SimState &state);

/// The user of the request's session cookie; null when there is none or it ended or expired.
/// Families whose endpoints need a session answer notAuthenticated() when this is null.
[[nodiscard]] const SimUser *sessionUser(const SimRequest &request, const SimState &state);

} // namespace kavrel::sim
