#pragma once

#include "png_text_chunks.h"

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kavrel {

// Rules over gallery posts and their comments, as the gateway sends them. Every key is optional
// and read leniently.

/// The card's one-line prompt: "评论后可解锁提示词" while the viewer may not see the prompt, else
/// its "prompt" ("" when missing).
[[nodiscard]] QString _promptSummary(const QJsonObject &post);
/// The colour of a level badge ("level_info" → "badge_color"): "#RRGGBB" is opaque, "#AARRGGBB"
/// carries its own alpha; empty, missing or malformed gives `primary`.
[[nodiscard]] QColor _badgeColor(const QJsonValue &levelInfo, const QColor &primary);
/// Whether `viewerId` (the signed-in user's "id") is the post's author. Two empty ids are no match.
[[nodiscard]] bool _isOwnPost(const QJsonObject &post, const QString &viewerId);
/// Whether the viewer may read and copy the prompt: after commenting, or on an own post.
[[nodiscard]] bool _canViewPrompt(const QJsonObject &post, const QString &viewerId);
/// Whether the viewer may delete the post: an own post, or the gateway allows it ("can_delete").
[[nodiscard]] bool _mayDeletePost(const QJsonObject &post, const QString &viewerId);

/// The text entries a saved post picture carries: "Description" = the prompt (only when
/// `withPrompt`: the viewer may see it), "Comment" = compact JSON of the post's "id", "action",
/// "created_at" and the author's "display_name", "Software" = "Kavrel".
[[nodiscard]] QList<PngTextEntry> _galleryPngText(const QJsonObject &post, bool withPrompt);

/// The name a comment answers: its trimmed "parent_display_name", else the name of a leading
/// "@name " mention (any Unicode blank ends it), else "".
[[nodiscard]] QString _replyTargetName(const QJsonObject &comment);
/// The trimmed "parent_content" of a reply, or "".
[[nodiscard]] QString _replyTargetSnippet(const QJsonObject &comment);
/// Whether the comment answers another one.
[[nodiscard]] bool _isReply(const QJsonObject &comment);
/// The comment's text without the leading "@name " of the comment it answers.
[[nodiscard]] QString _visibleCommentContent(const QJsonObject &comment);
/// The name a reply to this comment addresses: trimmed "display_name", else trimmed "username".
[[nodiscard]] QString _commentAuthorName(const QJsonObject &comment);

} // namespace kavrel
