// The "/files/" paths: the images the gateway made, for their owners only, and avatars, for every
// signed-in user.

#include "media_store.h"
#include "route_families.h"
#include "route_table.h"
#include "sim_state.h"

namespace kavrel::sim {

namespace {

SimResponse imageFile(const SimState &state, const MediaStore &media, const SimRequest &request, bool shared)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return errorResponse(403, QStringLiteral("无权访问该文件。"));
    // Another user's file is answered exactly like one that does not exist.
    const MediaFile *file = media.find(request.path);
    if (!file || (!shared && file->ownerId != user->id))
        return errorResponse(404, QStringLiteral("Not Found"));
    SimResponse response;
    response.body = file->bytes;
    response.withHeader("Content-Type", file->contentType)
        .withHeader("Cache-Control", "private, max-age=31536000, immutable")
        .withHeader("X-Content-Type-Options", "nosniff");
    return response;
}

} // namespace

void addMediaRoutes(RouteTable &routes, const SimState &state, const MediaStore &media)
{
    const SimState *s = &state;
    const MediaStore *m = &media;
    routes.add("GET", QStringLiteral("/files/images/{name}"),
               [s, m](const SimRequest &r) { return imageFile(*s, *m, r, false); });
    routes.add("GET", QStringLiteral("/files/avatars/{name}"),
               [s, m](const SimRequest &r) { return imageFile(*s, *m, r, true); });
}

} // namespace kavrel::sim
