/*
 * Keeps the gallery's posts, comments, likes and favourites in memory and turns them into JSON for
 * one viewer at a time. Posts come from two sources: seed() makes them up, and syncPublished()
 * mirrors the ones published from history records, whose prompt and picture are read from the
 * record each time. The listing, reading and changing of posts call syncPublished() first, while
 * countDownload() and comments() work on what is already there. Commenting is what opens a post's
 * prompt and download to viewers other than its author. Pictures of seeded posts are drawn on
 * first request from the recipes seed() leaves, then kept.
 */
#include "gallery_store.h"

#include "image_drawing.h"
#include "image_jobs.h"

#include <QJsonArray>

#include <algorithm>

namespace kavrel::sim {

namespace {


// The path has to match the "/files/gallery/{name}" route, which hands the name to picture().
QString mediaUrl(const QString &fileName)
{
    return QLatin1String(kMediaHost) + QStringLiteral("/files/gallery/") + fileName;
}

// Twelve prompts, as many as there are seeded authors, so both lists wrap together and a prompt
// stays with its author: g-1 and g-13 share the two.
const QStringList &seedPrompts()
{
    static const QStringList prompts{
        QStringLiteral("雨后的青石板小巷，灯笼倒影，电影感"), QStringLiteral("a cat astronaut floating above Saturn"),
        QStringLiteral("水墨风格的远山与孤舟"),           QStringLiteral("cyberpunk street food stall at night, neon"),
        QStringLiteral("清晨的薰衣草田，柔和逆光"),         QStringLiteral("isometric tiny library with a sleeping cat"),
        QStringLiteral("敦煌壁画风格的飞天乐师"),           QStringLiteral("glass terrarium with a glowing mushroom forest"),
        QStringLiteral("冬日湖面上的红色小木屋"),           QStringLiteral("retro poster of a steam train crossing a bridge"),
        QStringLiteral("赛博朋克城市里的熊猫快递员"),       QStringLiteral("watercolor koi fish among lotus leaves"),
    };
    return prompts;
}

} // namespace

// May be called again to add more posts: the authors are set up only once, and m_seeded carries
// on, so ids are not reused. After seed(10), a further seed(5) adds g-11 to g-15.
void GalleryStore::seed(int count)
{
    if (m_authors.isEmpty()) {
        // Badges in every shape the client must read: opaque, with alpha, empty, malformed, none.
        m_authors = {
            {QStringLiteral("author-1"), QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("avatar-1.png"),
             QStringLiteral("Lv.5 画师"), QStringLiteral("#336699")},
            {QStringLiteral("author-2"), QStringLiteral("linxy"), QStringLiteral("林小雨"), {}, QStringLiteral("Lv.3"),
             QStringLiteral("#B3C2185B")},
            {QStringLiteral("author-3"), QStringLiteral("moss"), QStringLiteral("Moss"), QStringLiteral("avatar-3.png"),
             QStringLiteral("Lv.2"), QString()},
            {QStringLiteral("author-4"), QStringLiteral("qingning"), QStringLiteral("青柠"), {},
             QStringLiteral("Lv.7 大师"), QStringLiteral("#12ZZ45")},
            {QStringLiteral("author-5"), QStringLiteral("kwu"), QStringLiteral("K.Wu"), {}, {}, {}},
            {QStringLiteral("author-6"), QStringLiteral("bailu"), QStringLiteral("白鹭"), QStringLiteral("avatar-6.png"),
             QStringLiteral("Lv.1"), QStringLiteral("#2E7D32")},
            {QStringLiteral("author-7"), QStringLiteral("hana"), QStringLiteral("Hana"), QStringLiteral("avatar-7.png"),
             QStringLiteral("Lv.4"), QStringLiteral("#8E24AA")},
            {QStringLiteral("author-8"), QStringLiteral("yuanye"), QStringLiteral("原野"), {}, QStringLiteral("Lv.6 画师"),
             QStringLiteral("#80EF6C00")},
            {QStringLiteral("author-9"), QStringLiteral("oskar"), QStringLiteral("Oskar Lind"),
             QStringLiteral("avatar-9.png"), {}, {}},
            {QStringLiteral("author-10"), QStringLiteral("xiaoman"), QStringLiteral("小满"), {}, QStringLiteral("Lv.2"),
             QStringLiteral("#00838F")},
            {QStringLiteral("author-11"), QStringLiteral("rin"), QStringLiteral("Rin"), QStringLiteral("avatar-11.png"),
             QStringLiteral("Lv.8 大师"), QStringLiteral("#FFF")},
            {QStringLiteral("author-12"), QStringLiteral("songfeng"), QStringLiteral("松风"), {}, QStringLiteral("Lv.3"),
             QStringLiteral("#5D4037")},
        };
        // Lets picture() draw the avatars. The file names must begin with "avatar-", which is how
        // picture() picks the square size.
        for (const Author &a : std::as_const(m_authors)) {
            if (!a.avatarFile.isEmpty())
                m_recipes.insert(a.avatarFile, QStringLiteral("avatar ") + a.name);
        }
    }
    const SimUser *demo = m_state.userByUsername(QStringLiteral("demo"));
    // Empty when there is no "demo" account; the seeding steps that need the account test for that
    // and are skipped.
    const QString demoId = demo ? demo->id : QString();
    const QDateTime now = m_state.now();
    for (int n = 0; n < count; ++n) {
        const int i = m_seeded++;
        Post post;
        post.id = QStringLiteral("g-%1").arg(i + 1);
        post.authorId = m_authors.at(i % m_authors.size()).id;
        // The number makes each prompt unique, so posts that share a base text still have
        // different recipes.
        post.prompt = seedPrompts().at(i % seedPrompts().size()) + QStringLiteral(" #%1").arg(i + 1);
        post.fileName = QStringLiteral("post-%1.png").arg(i + 1);
        m_recipes.insert(post.fileName, post.prompt);
        // Every fourth post, starting with g-4, is an edit and gets a source picture with a recipe
        // of its own.
        if (i % 4 == 3) {
            post.action = QStringLiteral("edit");
            post.sourceFileName = QStringLiteral("source-%1.png").arg(i + 1);
            m_recipes.insert(post.sourceFileName, QStringLiteral("source ") + post.prompt);
        }
        // One hour apart and going back in time: g-1 is an hour old and g-24 a day, so a higher
        // number means an older post.
        post.createdAt = now.addSecs(-3600LL * (i + 1));
        // Counters that order the four sorts differently.
        post.baseLikes = (i * 37) % 101;
        post.baseFavorites = (i * 13) % 29;
        post.downloads = (i * 53) % 89;
        // Gives the demo account a limited set of each: with 120 posts or more it likes 20 (g-1,
        // g-7, g-13 and so on) and has 10 favourites (g-2, g-14 and so on). No post is in both.
        if (!demoId.isEmpty() && i % 6 == 0 && i < 120)
            post.likedBy.insert(demoId);
        if (!demoId.isEmpty() && i % 12 == 1 && i < 120)
            post.favoritedBy.insert(demoId);
        // The list takes a copy, so a change made to the local post below this line would not
        // reach the gallery.
        m_posts.append(post);

        // Comments on the newer seeded posts: threads with replies, a legacy mention and the demo's own.
        const auto add = [this, &post](const QString &authorId, const QString &content, const QString &parentId,
                                       int minutes) {
            // Returns the new id by value, since a reference into m_comments could dangle after
            // the next append.
            m_comments.append({nextCommentId(), post.id, authorId, content, parentId, post.createdAt.addSecs(60 * minutes)});
            return m_comments.last().id;
        };
        // The next two authors in the circle, neither of them the post's own: for g-1 they are
        // author-2 and author-3.
        const QString next = m_authors.at((i + 1) % m_authors.size()).id;
        const QString third = m_authors.at((i + 2) % m_authors.size()).id;
        if (i % 3 == 0) {
            const QString first = add(next, QStringLiteral("构图很舒服，光影也好。"), {}, 5);
            // The post's author answers under the first comment. The name can be read without a
            // check because "next" was taken from m_authors.
            add(post.authorId, QStringLiteral("@%1 谢谢喜欢！").arg(author(next)->name), first, 9);
        }
        if (i % 5 == 0)
            add(third, QStringLiteral("@Ann thanks"), {}, 12); // an old reply: only the mention tells
        // As the demo account has commented on these posts (g-2, g-9 and so on), it can see their
        // prompts and download them.
        if (!demoId.isEmpty() && i % 7 == 1)
            add(demoId, QStringLiteral("收藏了，想试试同款提示词。"), {}, 20);
    }
}

// Brings m_posts in line with the posts of the history store. It may add and remove entries, so a
// pointer from find() must not be kept across a call.
void GalleryStore::syncPublished()
{
    QSet<QString> published;
    for (const GalleryPost &p : m_history.posts()) {
        published.insert(p.id);
        // A known post is left as it is, which preserves its likes, favourites and downloads.
        if (find(p.id))
            continue;
        // Prompt, action and picture are not filled in here; json() takes them from the history
        // record.
        Post post;
        post.id = p.id;
        post.authorId = p.ownerId;
        post.historyId = p.historyId;
        post.createdAt = p.createdAt;
        m_posts.append(post);
    }
    // Drops posts that are no longer published. Seeded posts have no historyId and are therefore
    // kept.
    m_posts.removeIf([&](const Post &post) { return !post.historyId.isEmpty() && !published.contains(post.id); });
}

// Null for an unknown id. The pointer leads into m_posts and holds only until the list next grows
// or shrinks.
GalleryStore::Post *GalleryStore::find(const QString &id)
{
    const auto it = std::find_if(m_posts.begin(), m_posts.end(), [&](const Post &p) { return p.id == id; });
    return it == m_posts.end() ? nullptr : &*it;
}

// Looks among the seeded authors first, then among the accounts. An account gets no avatar file
// here, which makes authorFields() use its own avatar address.
std::optional<GalleryStore::Author> GalleryStore::author(const QString &id) const
{
    for (const Author &a : m_authors) {
        if (a.id == id)
            return a;
    }
    if (const SimUser *user = m_state.user(id)) {
        return Author{user->id, user->username, user->displayName, {}, QStringLiteral("Lv.%1").arg(user->level),
                      QStringLiteral("#8E44AD")};
    }
    return std::nullopt;
}

// For an unknown author only "user_id" is set, so a post or comment is still listed when its
// author cannot be found.
QJsonObject GalleryStore::authorFields(const QString &authorId) const
{
    QJsonObject o{{QStringLiteral("user_id"), authorId}};
    const std::optional<Author> a = author(authorId);
    if (!a)
        return o;
    o.insert(QStringLiteral("display_name"), a->name);
    o.insert(QStringLiteral("username"), a->username);
    // A seeded avatar file comes first, then the account's address; with neither, the key is left
    // out.
    if (!a->avatarFile.isEmpty())
        o.insert(QStringLiteral("author_avatar_url"), mediaUrl(a->avatarFile));
    else if (const SimUser *user = m_state.user(authorId); user && !user->avatarUrl.isEmpty())
        o.insert(QStringLiteral("author_avatar_url"), user->avatarUrl);
    // Without a label there is no "level_info" at all. With one, the badge colour is passed on as
    // stored, even when empty or malformed.
    if (!a->levelLabel.isEmpty()) {
        o.insert(QStringLiteral("level_info"),
                 QJsonObject{{QStringLiteral("label"), a->levelLabel}, {QStringLiteral("badge_color"), a->badgeColor}});
    }
    return o;
}

// Looks at the comments that exist now, so a viewer who deletes their last comment on a post loses
// its prompt and download again.
bool GalleryStore::hasCommented(const QString &userId, const QString &postId) const
{
    return std::any_of(m_comments.cbegin(), m_comments.cend(),
                       [&](const Comment &c) { return c.postId == postId && c.authorId == userId; });
}

// Replies count like any other comment.
int GalleryStore::commentCount(const QString &postId) const
{
    return int(std::count_if(m_comments.cbegin(), m_comments.cend(),
                             [&](const Comment &c) { return c.postId == postId; }));
}

QJsonObject GalleryStore::json(const Post &post, const SimUser &viewer) const
{
    QJsonObject o = authorFields(post.authorId);
    QString prompt = post.prompt;
    QString action = post.action;
    QString image = post.fileName.isEmpty() ? QString() : mediaUrl(post.fileName);
    QString source = post.sourceFileName.isEmpty() ? QString() : mediaUrl(post.sourceFileName);
    // For a published post the history record is the source, so a change to the record shows at
    // the next read. If the record is not found, the post's own values stay.
    if (!post.historyId.isEmpty()) {
        if (HistoryRecord *record = m_history.find(post.authorId, post.historyId)) {
            const QJsonObject r = m_history.json(*record);
            prompt = record->prompt;
            action = record->action;
            image = r.value(QStringLiteral("url")).toString();
            source = record->sourceImageUrl;
        }
    }
    const bool own = viewer.id == post.authorId;
    // Being an administrator does not open the prompt or the download; it only adds the right to
    // delete, below.
    const bool canView = own || hasCommented(viewer.id, post.id);
    o.insert(QStringLiteral("id"), post.id);
    o.insert(QStringLiteral("created_at"), post.createdAt.toString(Qt::ISODate));
    o.insert(QStringLiteral("action"), action);
    o.insert(QStringLiteral("image_url"), image);
    if (!source.isEmpty())
        o.insert(QStringLiteral("source_image_url"), source);
    if (canView) // the prompt stays at the gateway until the viewer may see it
        o.insert(QStringLiteral("prompt"), prompt);
    o.insert(QStringLiteral("can_view_prompt"), canView);
    o.insert(QStringLiteral("can_download"), canView);
    o.insert(QStringLiteral("can_delete"), own || viewer.admin);
    o.insert(QStringLiteral("viewer_has_commented"), hasCommented(viewer.id, post.id));
    o.insert(QStringLiteral("liked"), post.likedBy.contains(viewer.id));
    o.insert(QStringLiteral("favorited"), post.favoritedBy.contains(viewer.id));
    // The seeded number stays fixed and the viewers' likes are added to it. For g-7 that is 20
    // plus the demo account's like, 21, and it falls to 20 when the demo account takes the like
    // back.
    o.insert(QStringLiteral("like_count"), post.baseLikes + int(post.likedBy.size()));
    o.insert(QStringLiteral("favorite_count"), post.baseFavorites + int(post.favoritedBy.size()));
    o.insert(QStringLiteral("download_count"), post.downloads);
    o.insert(QStringLiteral("comment_count"), commentCount(post.id));
    return o;
}

QList<QJsonObject> GalleryStore::list(const SimUser &viewer, const QString &view, const QString &keyword,
                                      const QString &action, const QString &sort)
{
    syncPublished();
    QList<QJsonObject> found;
    // Keyword and text are both lowered, so case does not matter, and a keyword of blanks narrows
    // nothing.
    const QString needle = keyword.trimmed().toLower();
    for (const Post &post : std::as_const(m_posts)) {
        // Tested before json() is built, which spares that work for posts outside the view. Any
        // view other than these three lets every post through.
        if ((view == QLatin1String("favorites") && !post.favoritedBy.contains(viewer.id)) ||
            (view == QLatin1String("liked") && !post.likedBy.contains(viewer.id)) ||
            (view == QLatin1String("mine") && post.authorId != viewer.id))
            continue;
        QJsonObject o = json(post, viewer);
        // Compared with the finished JSON, because a published post's action is known only from
        // its history record.
        if (!action.isEmpty() && o.value(QStringLiteral("action")).toString() != action)
            continue;
        if (!needle.isEmpty()) {
            const std::optional<Author> a = author(post.authorId);
            QString prompt = post.prompt;
            // As in json(), the prompt of a published post has to be fetched from its record.
            if (!post.historyId.isEmpty()) {
                if (HistoryRecord *record = m_history.find(post.authorId, post.historyId))
                    prompt = record->prompt;
            }
            if (!prompt.toLower().contains(needle) && !(a && a->name.toLower().contains(needle)))
                continue;
        }
        found.append(o);
    }
    // Stays empty for "time" and for any unknown sort, which leaves the creation time as the only
    // order.
    const QString key = sort == QLatin1String("popular")     ? QStringLiteral("like_count")
                        : sort == QLatin1String("comments")  ? QStringLiteral("comment_count")
                        : sort == QLatin1String("downloads") ? QStringLiteral("download_count")
                                                             : QString();
    // Highest count first, and newest first among equal counts. The times are compared as ISO
    // texts, which follows the clock only while all of them are written in the same offset. Posts
    // from the same second keep the order they have in m_posts.
    std::stable_sort(found.begin(), found.end(), [&key](const QJsonObject &a, const QJsonObject &b) {
        if (!key.isEmpty() && a.value(key).toInt() != b.value(key).toInt())
            return a.value(key).toInt() > b.value(key).toInt();
        return a.value(QStringLiteral("created_at")).toString() > b.value(QStringLiteral("created_at")).toString();
    });
    return found;
}

std::optional<QJsonObject> GalleryStore::post(const SimUser &viewer, const QString &id)
{
    syncPublished();
    const Post *found = find(id);
    return found ? std::optional(json(*found, viewer)) : std::nullopt;
}

bool GalleryStore::toggle(const SimUser &viewer, const QString &id, bool favourite)
{
    syncPublished();
    Post *found = find(id);
    if (!found)
        return false;
    QSet<QString> &set = favourite ? found->favoritedBy : found->likedBy;
    // QSet::remove tells whether the viewer was in the set: if so the mark is now gone, otherwise
    // it is added. A viewer can thus count only once.
    if (!set.remove(viewer.id))
        set.insert(viewer.id);
    return true;
}

// Does not call syncPublished(), so a post published since the last sync is not found; the
// download route reads the post first. Each call counts, also repeated ones by the same viewer.
bool GalleryStore::countDownload(const QString &id)
{
    Post *found = find(id);
    if (found)
        ++found->downloads;
    return found;
}

// Returns the HTTP status for the route: 404, 403, or 204 once the post and its comments are gone.
int GalleryStore::remove(const SimUser &viewer, const QString &id)
{
    syncPublished();
    const Post *found = find(id);
    if (!found)
        return 404;
    if (found->authorId != viewer.id && !viewer.admin)
        return 403;
    // A post published from a history record is withdrawn there, which unlinks the record.
    if (!found->historyId.isEmpty())
        m_history.withdrawPost(found->authorId, id);
    // Here "found" is still valid, but the removal from m_posts ends that, so nothing may read it
    // afterwards.
    m_comments.removeIf([&](const Comment &c) { return c.postId == id; });
    m_posts.removeIf([&](const Post &p) { return p.id == id; });
    return 204;
}

// In the order they were added. An unknown post gives an empty list.
QList<QJsonObject> GalleryStore::comments(const SimUser &viewer, const QString &postId) const
{
    QList<QJsonObject> found;
    for (const Comment &c : m_comments) {
        if (c.postId == postId)
            found.append(commentJson(c, viewer));
    }
    return found;
}

QJsonObject GalleryStore::commentJson(const Comment &comment, const SimUser &viewer) const
{
    QJsonObject o = authorFields(comment.authorId);
    o.insert(QStringLiteral("id"), comment.id);
    o.insert(QStringLiteral("post_id"), comment.postId);
    o.insert(QStringLiteral("content"), comment.content);
    o.insert(QStringLiteral("created_at"), comment.createdAt.toString(Qt::ISODate));
    o.insert(QStringLiteral("can_delete"), comment.authorId == viewer.id || viewer.admin);
    // The parent is looked up at every read. When it has been deleted the three parent fields are
    // left out and the reply appears as a comment of its own.
    if (!comment.parentId.isEmpty()) {
        for (const Comment &parent : m_comments) {
            if (parent.id != comment.parentId)
                continue;
            o.insert(QStringLiteral("parent_comment_id"), parent.id);
            o.insert(QStringLiteral("parent_display_name"), author(parent.authorId) ? author(parent.authorId)->name
                                                                                     : QString());
            o.insert(QStringLiteral("parent_content"), parent.content);
        }
    }
    return o;
}

// Returns the refusal to show, or an empty text on success. Only then is "added" written, and it
// must not be null. The route recognises the missing post by its exact text, so both places have
// to change together.
QString GalleryStore::addComment(const SimUser &viewer, const QString &postId, const QString &content,
                                 const QString &parentId, QJsonObject *added)
{
    syncPublished();
    if (!find(postId))
        return QStringLiteral("画廊作品不存在。");
    const QString text = content.trimmed();
    // Measured after trimming, in UTF-16 units as QString counts them: an emoji outside the basic
    // plane takes two, so 250 of those fill the limit.
    if (text.isEmpty() || text.size() > 500)
        return QStringLiteral("评论内容需为 1 到 500 个字符。");
    // The parent must belong to the same post; the id of a comment elsewhere is refused like an
    // unknown one.
    if (!parentId.isEmpty() && std::none_of(m_comments.cbegin(), m_comments.cend(), [&](const Comment &c) {
            return c.id == parentId && c.postId == postId;
        }))
        return QStringLiteral("回复的评论不存在。");
    m_comments.append({nextCommentId(), postId, viewer.id, text, parentId, m_state.now()});
    *added = commentJson(m_comments.last(), viewer);
    return {};
}

// Removes just this comment. Replies to it stay and keep its id as their parent.
int GalleryStore::removeComment(const SimUser &viewer, const QString &commentId)
{
    const auto it = std::find_if(m_comments.cbegin(), m_comments.cend(),
                                 [&](const Comment &c) { return c.id == commentId; });
    if (it == m_comments.cend())
        return 404;
    if (it->authorId != viewer.id && !viewer.admin)
        return 403;
    m_comments.erase(it);
    return 204;
}

// Null for a name without a recipe and for a drawing that fails. The pointer leads into the
// store's own cache, so a caller should copy the bytes before asking for another picture.
const QByteArray *GalleryStore::picture(const QString &fileName)
{
    auto it = m_pictures.find(fileName);
    if (it == m_pictures.end()) {
        // Only names that seed() has registered can be drawn, so a made-up file name creates
        // nothing.
        const auto recipe = m_recipes.constFind(fileName);
        if (recipe == m_recipes.cend())
            return nullptr;
        const bool avatar = fileName.startsWith(QLatin1String("avatar-"));
        const QByteArray bytes =
            drawImage(*recipe, ImageLook{avatar ? QSize(160, 160) : QSize(768, 576), QStringLiteral("png"), {}, false});
        // An empty result is not kept, so the next request tries to draw again.
        if (bytes.isEmpty())
            return nullptr;
        it = m_pictures.insert(fileName, bytes);
    }
    return &*it;
}

} // namespace kavrel::sim
