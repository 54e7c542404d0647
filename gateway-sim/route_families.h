#pragma once

#include "http_helpers.h"

class QObject;

namespace kavrel::sim {

class FeedbackBook;
class GalleryStore;
class HistoryStore;
class ImageJobs;
class MediaStore;
class NotificationBook;
struct ImageFaults;
struct PromptAnswers;
class RewardsBook;
class RouteTable;
class SimState;
struct SimUser;
enum class UpdateVariant;

// Each endpoint family adds its routes from its own source file.

/// Bootstrap record, sign-in, sign-out, current user, registration, mail codes, password reset.
void addAuthRoutes(RouteTable &routes, SimState &state);

/// Image capabilities, text to image, image edit and the status of one image request.
void addImageRoutes(RouteTable &routes, SimState &state, ImageJobs &jobs);

/// Candidate prompts from an idea, a picture or an edit intention; `answers` shapes the answers.
void addPromptRoutes(RouteTable &routes, const SimState &state, const PromptAnswers &answers);
/// The user's image history, its pictures, share links ("/s/{token}") and publishing to the gallery.
void addHistoryRoutes(RouteTable &routes, SimState &state, HistoryStore &history);

/// The gallery: feed and collections, one post, likes, favourites, downloads, deletion (by the
/// author or an administrator), comments, and the pictures of the seeded posts.
void addGalleryRoutes(RouteTable &routes, SimState &state, GalleryStore &gallery);

/// The images under "/files/", served to their owners.
void addMediaRoutes(RouteTable &routes, const SimState &state, const MediaStore &media);

/// The signed-in user's avatar, names, password and e-mail; avatars go into `media`.
void addMeRoutes(RouteTable &routes, SimState &state, MediaStore &media);

/// Points, the daily check-in, the daily image draw (drawn into `media`, as slow as `faults` make
/// image work) and level rewards.
void addRewardsRoutes(RouteTable &routes, SimState &state, MediaStore &media, RewardsBook &book,
                      const ImageFaults &faults);

/// The user's own feedback and the administrators' side of it (list, detail, reply, status);
/// replies and status changes notify the submitting user. `context` bounds the replies given later.
void addFeedbackRoutes(RouteTable &routes, SimState &state, FeedbackBook &book, NotificationBook &notifications,
                       QObject &context);
/// The signed-in user's inbox: the list with its categories and counts (filtered by "category",
/// "read_state" and "limit"), marking one notification read and marking all of them read.
void addNotificationRoutes(RouteTable &routes, SimState &state, NotificationBook &book);
/// Fills the demo account's inbox with 26 notifications of every kind, the newer half unread.
void seedDemoNotifications(NotificationBook &book, const SimState &state);

/// The desktop update server's manifest and installer, answering as `variant` says at each call.
void addUpdateRoutes(RouteTable &routes, const UpdateVariant &variant);

/// The user of the request's session cookie; null when there is none or it ended or expired.
/// Families whose endpoints need a session answer notAuthenticated() when this is null.
[[nodiscard]] const SimUser *sessionUser(const SimRequest &request, const SimState &state);

} // namespace kavrel::sim
