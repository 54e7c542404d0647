#pragma once

namespace kavrel {

/// Sets the organisation and application names that decide the per-user data and configuration
/// folders. The desktop program and the command-line companion call it first, so that both
/// share cookies, preferences, pending image requests and the image cache.
void applyApplicationIdentity();

} // namespace kavrel
