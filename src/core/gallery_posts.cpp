/*
 * Answers display and permission questions about one gallery post or comment by reading its JSON
 * anew on each call. Ownership is the base of the permission checks, which add the gateway's own
 * flags to it. On the comment side, the reply target's name decides both whether a comment is a
 * reply and which leading mention is cut from its text. The functions change nothing and send
 * nothing; the PNG entries are only put together here.
 */
#include "gallery_posts.h"

#include "json_body.h"
#include "value_parsers.h"

#include <QRegularExpression>

namespace kavrel {

QString _promptSummary(const QJsonObject &post)
{
    if (!boolish(post.value(QStringLiteral("can_view_prompt"))))
        return QStringLiteral("评论后可解锁提示词");
    return textOr(post.value(QStringLiteral("prompt")));
}

QColor _badgeColor(const QJsonValue &levelInfo, const QColor &primary)
{
    QString text = textOr(levelInfo.toObject().value(QStringLiteral("badge_color"))).trimmed();
    if (text.startsWith(QLatin1Char('#')))
        text.remove(0, 1);
    // Brings both accepted forms to eight digits, alpha first: "#4CAF50" becomes "FF4CAF50", fully
    // opaque. Any other length falls back to the primary colour.
    if (text.size() == 6)
        text.prepend(QStringLiteral("FF"));
    if (text.size() != 8)
        return primary;
    bool ok = false;
    const uint argb = text.toUInt(&ok, 16);
    // The length test lets non-hex text through, so ok must be checked too. fromRgba keeps the
    // alpha byte, which the QColor(QRgb) constructor would ignore.
    return ok ? QColor::fromRgba(argb) : primary;
}

bool _isOwnPost(const QJsonObject &post, const QString &viewerId)
{
    const QString authorId = textOr(post.value(QStringLiteral("user_id")));
    // Without the empty checks, a signed-out viewer would own each post that lacks a "user_id".
    return !viewerId.isEmpty() && !authorId.isEmpty() && authorId == viewerId;
}

bool _canViewPrompt(const QJsonObject &post, const QString &viewerId)
{
    return boolish(post.value(QStringLiteral("viewer_has_commented"))) || _isOwnPost(post, viewerId);
}

bool _mayDeletePost(const QJsonObject &post, const QString &viewerId)
{
    return _isOwnPost(post, viewerId) || boolish(post.value(QStringLiteral("can_delete")));
}

QList<PngTextEntry> _galleryPngText(const QJsonObject &post, bool withPrompt)
{
    QList<PngTextEntry> entries;
    // The caller decides on withPrompt; no permission is checked here, so passing true writes the
    // prompt into the picture's metadata.
    if (const QString prompt = textOr(post.value(QStringLiteral("prompt"))).trimmed(); withPrompt && !prompt.isEmpty())
        entries.append({QStringLiteral("Description"), prompt});
    OrderedFields fields;
    // The listed order is the order of the appended fields. Values keep their JSON type, so a
    // numeric id stays a number; when all four are missing or null, no "Comment" entry is made.
    for (const char *key : {"id", "action", "created_at", "display_name"}) {
        const QJsonValue value = post.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull())
            fields.append({QString::fromLatin1(key), value});
    }
    if (!fields.isEmpty())
        entries.append({QStringLiteral("Comment"), QString::fromUtf8(toJsonBody(fields))});
    entries.append({QStringLiteral("Software"), QStringLiteral("Kavrel")});
    return entries;
}

QString _replyTargetName(const QJsonObject &comment)
{
    if (const QString parent = textOr(comment.value(QStringLiteral("parent_display_name"))).trimmed();
        !parent.isEmpty())
        return parent;
    // A legacy reply carries only its mention; Unicode blanks (the ideographic space) end it.
    static const QRegularExpression mention(QStringLiteral("^@([^\\s]+)\\s+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    // The pattern needs white space after the name, and the text is trimmed first, so a comment of
    // just "@Ann" names nobody while "@Ann hi" gives "Ann".
    const QRegularExpressionMatch match = mention.match(textOr(comment.value(QStringLiteral("content"))).trimmed());
    return match.hasMatch() ? match.captured(1) : QString();
}

QString _replyTargetSnippet(const QJsonObject &comment)
{
    return textOr(comment.value(QStringLiteral("parent_content"))).trimmed();
}

bool _isReply(const QJsonObject &comment)
{
    // Either trace is enough: a comment with a parent text but no name still counts as a reply.
    return !_replyTargetName(comment).isEmpty() || !_replyTargetSnippet(comment).isEmpty();
}

QString _visibleCommentContent(const QJsonObject &comment)
{
    const QString content = textOr(comment.value(QStringLiteral("content")));
    const QString name = _replyTargetName(comment);
    const QString mention = QLatin1Char('@') + name + QLatin1Char(' ');
    // Cuts the mention only when it matches the resolved name exactly and one ASCII space follows.
    // With the parent name "Ann Lee", "@Ann Lee hi" becomes "hi"; a mention of somebody else stays
    // visible.
    if (!name.isEmpty() && content.startsWith(mention))
        return content.mid(mention.size());
    return content;
}

QString _commentAuthorName(const QJsonObject &comment)
{
    const QString displayName = textOr(comment.value(QStringLiteral("display_name"))).trimmed();
    return displayName.isEmpty() ? textOr(comment.value(QStringLiteral("username"))).trimmed() : displayName;
}

} // namespace kavrel
