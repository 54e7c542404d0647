/*
 * Keeps the history records of all users in memory, together with their gallery posts, share
 * tokens and picture bytes. A record and its post name each other by id, so publishing,
 * withdrawing and removing change both sides together. Published records do not count against
 * their owner's retention; adding, removing, publishing and withdrawing therefore end with a
 * recount and set the changed flag. Picture bytes are only a cache: they are left out of the saved
 * JSON and, where the record allows it, redrawn on demand. Pointers and references handed out
 * point into the lists and hold only until those change.
 */
#include "history_store.h"

#include "image_jobs.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace kavrel::sim {

namespace {

// Limits the drawn picture, not the size text of the record: 3840x2160 is drawn as 1024x576.
constexpr int kLongestDrawnSide = 1024;

// Seeding picks from these by index modulo their number, so adding or reordering entries changes
// the seeded prompts. Record 10 (index 9) gets the second entry with " #10" behind it.
const QStringList kSeedPrompts{
    QStringLiteral("雨夜霓虹街道上的红色猫咪，电影感光影"),
    QStringLiteral("a quiet lighthouse on a cliff at dawn, watercolor"),
    QStringLiteral("山间云海中的古风亭台，水墨风格"),
    QStringLiteral("isometric tiny workshop full of gears, soft light"),
    QStringLiteral("秋天的银杏大道，胶片质感"),
    QStringLiteral("portrait of an astronaut made of glass, studio lighting"),
    QStringLiteral("海边的白色小屋与蓝色木门，极简构图"),
    QStringLiteral("a bowl of ramen drawn as a children's book illustration"),
};

// The drawn size of a record: its own size scaled down to fit the longest side drawn.
QSize drawnSize(const QString &size)
{
    // Accepts x, * or × between the numbers; the input is lower-cased first, so a capital X works
    // too. Words such as "auto", "2k" or "custom" do not match and give the 1024x1024 default.
    static const QRegularExpression dimensions(QStringLiteral("^(\\d+)[x*×](\\d+)$"));
    const QRegularExpressionMatch match = dimensions.match(size.trimmed().toLower());
    QSize parsed(kLongestDrawnSide, kLongestDrawnSide);
    // toInt gives 0 for a number too large for int, so such a size falls back to the default as a
    // zero does.
    if (match.hasMatch() && match.captured(1).toInt() > 0 && match.captured(2).toInt() > 0)
        parsed = QSize(match.captured(1).toInt(), match.captured(2).toInt());
    if (std::max(parsed.width(), parsed.height()) > kLongestDrawnSide)
        parsed.scale(kLongestDrawnSide, kLongestDrawnSide, Qt::KeepAspectRatio);
    return parsed;
}

// Any action other than "edit" counts as generate. The result is a reference, so callers change
// the user's own allowance.
Allowance &retentionOf(SimUser &user, const QString &action)
{
    return action == QLatin1String("edit") ? user.retention.edit : user.retention.generate;
}

// The path must stay the one the picture route serves. Source pictures are also matched by
// comparing whole URLs, so a changed host or path would cut saved records off from their sources.
QString mediaUrl(const QString &fileName)
{
    return QLatin1String(kMediaHost) + QStringLiteral("/files/history/") + fileName;
}

// The text the search runs over: nine fields, lower-cased, joined with blanks.
QString searchText(const QJsonObject &record)
{
    QStringList fields;
    // A field missing from the JSON adds an empty string. As the fields are joined in this order,
    // a search can span two of them: "generate success" finds action followed by status.
    for (const char *key : {"prompt", "action", "status", "size", "quality", "background", "output_format",
                            "error_message", "created_at"}) {
        const QJsonValue value = record.value(QLatin1String(key));
        fields << (value.isString() ? value.toString() : value.isDouble() ? QString::number(value.toDouble()) : QString())
                      .toLower();
    }
    return fields.join(u' ');
}

} // namespace

// The counter is raised before use and saved with the records, so a number is not given out again
// after a deletion or a reload.
QString HistoryStore::nextId()
{
    return QStringLiteral("h-%1").arg(++m_nextRecord);
}

// Derives each record from its index alone, so the same count gives the same mix of actions,
// sizes, durations and failures. The publication time of the posts is the exception, as it comes
// from the gateway's clock.
bool HistoryStore::seed(const QString &username, int count)
{
    const SimUser *user = m_state.userByUsername(username);
    if (!user)
        return false;
    const QDateTime base(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);
    // The file of the latest successful record, which the next edit names as its source.
    QString previousFile;
    for (int i = 0; i < count; ++i) {
        HistoryRecord record;
        record.seeded = true;
        record.ownerId = user->id;
        // Every fifth record is an edit: indexes 4, 9, 14 and so on.
        record.action = i % 5 == 4 ? QStringLiteral("edit") : QStringLiteral("generate");
        // Index 3 has no prompt. Its JSON then lacks the key, and its picture is drawn from the id
        // instead.
        record.prompt = i == 3 ? QString() : kSeedPrompts.at(i % kSeedPrompts.size()) + QStringLiteral(" #%1").arg(i + 1);
        record.imageMode = i % 4 == 0 ? QStringLiteral("vip") : QStringLiteral("general");
        // Records lie 97 minutes apart: the first at 08:00, the second at 09:37. Widening the
        // index first keeps the product out of int range trouble.
        record.createdAt = base.addSecs(qint64(i) * 97 * 60);
        record.quality = QStringLiteral("high");
        record.look.format = QStringLiteral("png");
        record.look.quality = QStringLiteral("high");
        switch (i % 7) { // every source of the quality tier a client reads
        case 0: record.size = QStringLiteral("1024x1024"); record.qualityModeLabel = QStringLiteral("高清"); break;
        case 1: record.size = QStringLiteral("1024x768"); break; // real size reported
        case 2: record.size = QStringLiteral("auto"); break;
        case 3: record.size = QStringLiteral("2k"); break;
        case 4: record.size = QStringLiteral("2048x1152"); break;
        case 5: record.size = QStringLiteral("3840x2160"); break;
        default: record.size = QStringLiteral("custom"); record.quality = QStringLiteral("4k"); break;
        }
        // Only the 1024x768 records report real dimensions, and only if they have a picture: index
        // 57 falls in this group but fails (57 % 10 is 7), so it reports none.
        record.sizeKnown = i % 7 == 1;
        record.look.size = drawnSize(record.size);
        // Cycles through three magnitudes, under a second, several seconds and over a minute for
        // the first records: indexes 0, 1 and 2 give 640, 8037 and 75700 ms.
        record.durationMs = i % 3 == 0 ? 640 + i : i % 3 == 1 ? 8000 + 37 * i : 75500 + 100 * i;
        // Indexes 7, 17, 27 and so on fail. They never coincide with edits, since an index ending
        // in 7 leaves 2 when divided by 5, so the retry route accepts their action.
        const bool failed = i % 10 == 7;
        if (failed) {
            record.status = QStringLiteral("failed");
            record.errorMessage = QStringLiteral("上游超时，本次没有生成图片。");
        } else {
            // Numbered from 1 and padded to four digits, so index 0 gives 0001. Failed records
            // leave gaps in the numbering.
            record.fileName = QStringLiteral("seed-%1-%2.png").arg(user->id).arg(i + 1, 4, 10, QLatin1Char('0'));
            // The edit at index 4 points at the picture of index 3, whose file number is 0004.
            if (record.action == QLatin1String("edit") && !previousFile.isEmpty())
                record.sourceImageUrl = mediaUrl(previousFile);
            previousFile = record.fileName;
        }
        // The gateway lost the id of one failed record; the client keys it by time and prompt.
        record.id = i == 17 ? QString() : nextId();
        // The record must be in the list before it is published, because publish writes the post
        // id into the record it is given; the local copy would be the wrong one.
        m_records.append(record);
        // Publishes indexes 1, 26, 51 and so on, which makes 12 posts for 300 records.
        if (!failed && i % 25 == 1)
            publish(m_records.last());
    }
    // Room for everything seeded and a few more.
    SimUser *owner = m_state.userForUpdate(user->id);
    // Counts published records too, so there is still room if all of them are withdrawn later.
    const auto kept = [this, owner](const QString &action) {
        return int(std::count_if(m_records.cbegin(), m_records.cend(), [&](const HistoryRecord &r) {
            return r.ownerId == owner->id && r.action == action;
        }));
    };
    // Totals are only raised, never lowered, and this has to precede the recount, which caps the
    // used count at the total. For a user with no other records, 300 seeded ones are 240 generated
    // and 60 edited, so the totals become at least 290 and 80.
    owner->retention.generate.total = std::max(owner->retention.generate.total, kept(QStringLiteral("generate")) + 50);
    owner->retention.edit.total = std::max(owner->retention.edit.total, kept(QStringLiteral("edit")) + 20);
    recountRetention(user->id);
    m_changed = true;
    return true;
}

// Replaces whatever id the caller set. Owner and action must be filled in, as the recount relies
// on them. The returned reference holds until the record list changes.
const HistoryRecord &HistoryStore::add(HistoryRecord record)
{
    record.id = nextId();
    m_records.append(std::move(record));
    recountRetention(m_records.last().ownerId);
    m_changed = true;
    return m_records.last();
}

// Replaces bytes already stored under the name. The changed flag stays as it is, because pictures
// are not part of the saved state.
void HistoryStore::storePicture(const QString &fileName, QByteArray bytes)
{
    m_pictures.insert(fileName, std::move(bytes));
}

// Returns the owner's matching records, newest first; an empty search, action or status does not
// filter. The pointers lead into the record list and must not be kept across an add or remove.
QList<const HistoryRecord *> HistoryStore::list(const QString &ownerId, const QString &search, const QString &action,
                                                const QString &status) const
{
    const QString needle = search.trimmed().toLower();
    QList<const HistoryRecord *> found;
    // Walking backwards puts later additions first, and the stable sort below keeps that order for
    // records created at the same moment.
    for (auto it = m_records.crbegin(); it != m_records.crend(); ++it) {
        if (it->ownerId != ownerId || (!action.isEmpty() && it->action != action) ||
            (!status.isEmpty() && it->status != status))
            continue;
        // Searches the JSON the client sees rather than the raw record. Building it costs the
        // most, so it comes after the plain comparisons.
        if (!needle.isEmpty() && !searchText(json(*it)).contains(needle))
            continue;
        found.append(&*it);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const HistoryRecord *a, const HistoryRecord *b) { return a->createdAt > b->createdAt; });
    return found;
}

// An empty id finds nothing, even though a record without an id can exist; such a record shows up
// in the list but cannot be reached by id. Another user's record gives null, just like a missing
// one.
HistoryRecord *HistoryStore::find(const QString &ownerId, const QString &id)
{
    for (HistoryRecord &record : m_records) {
        if (!id.isEmpty() && record.id == id)
            return record.ownerId == ownerId ? &record : nullptr;
    }
    return nullptr;
}

bool HistoryStore::remove(const QString &ownerId, const QString &id)
{
    HistoryRecord *record = find(ownerId, id);
    if (!record)
        return false;
    m_posts.removeIf([&](const GalleryPost &post) { return post.historyId == id; });
    // Must come before the records are removed: the pointer leads into that list and is no longer
    // valid afterwards.
    m_pictures.remove(record->fileName);
    m_records.removeIf([&](const HistoryRecord &r) { return r.id == id; });
    recountRetention(ownerId);
    m_changed = true;
    return true;
}

// Builds the record as the client sees it. Optional fields without a value are left out instead of
// being sent empty. The search and the lookup by URL in share links read these keys too, so
// renaming one affects them.
QJsonObject HistoryStore::json(const HistoryRecord &record) const
{
    // Any mode other than "vip" is labelled as the general one.
    const bool vip = record.imageMode == QLatin1String("vip");
    QJsonObject o{{QStringLiteral("action"), record.action},
                  {QStringLiteral("status"), record.status},
                  {QStringLiteral("size"), record.size},
                  {QStringLiteral("quality"), record.quality},
                  {QStringLiteral("background"), record.background},
                  {QStringLiteral("output_format"), record.look.format},
                  {QStringLiteral("image_mode"), record.imageMode},
                  {QStringLiteral("image_mode_label"), vip ? QStringLiteral("VIP") : QStringLiteral("一般")},
                  {QStringLiteral("model_name"),
                   vip ? QStringLiteral("VIP模式:kavrel-sim-image") : QStringLiteral("一般模式:kavrel-sim-image")},
                  {QStringLiteral("created_at"), record.createdAt.toString(Qt::ISODate)},
                  {QStringLiteral("image_index"), 0},
                  {QStringLiteral("duration_ms"), record.durationMs},
                  {QStringLiteral("is_published"), !record.galleryPostId.isEmpty()}};
    if (!record.id.isEmpty())
        o.insert(QStringLiteral("id"), record.id);
    if (!record.prompt.isEmpty()) {
        o.insert(QStringLiteral("prompt"), record.prompt);
        // The revised prompt repeats the prompt and appears only once the work has succeeded.
        if (record.status == QLatin1String("success"))
            o.insert(QStringLiteral("revised_prompt"), record.prompt);
    }
    if (!record.fileName.isEmpty())
        o.insert(QStringLiteral("url"), mediaUrl(record.fileName));
    if (!record.qualityModeLabel.isEmpty())
        o.insert(QStringLiteral("quality_mode_label"), record.qualityModeLabel);
    if (record.sizeKnown && !record.fileName.isEmpty()) {
        o.insert(QStringLiteral("actual_width"), record.look.size.width());
        o.insert(QStringLiteral("actual_height"), record.look.size.height());
    }
    if (!record.errorMessage.isEmpty())
        o.insert(QStringLiteral("error_message"), record.errorMessage);
    if (!record.sourceImageUrl.isEmpty())
        o.insert(QStringLiteral("source_image_url"), record.sourceImageUrl);
    if (!record.galleryPostId.isEmpty())
        o.insert(QStringLiteral("gallery_post_id"), record.galleryPostId);
    return o;
}

// Looks for the record that owns the file, or else one that used it as its source, checks access,
// then returns the cached bytes or draws them again. Null means unknown, not allowed or not
// drawable. The pointer leads into the picture cache.
const QByteArray *HistoryStore::picture(const QString &fileName, const QString &userId, bool shared)
{
    const auto record = std::find_if(m_records.cbegin(), m_records.cend(),
                                     [&](const HistoryRecord &r) { return r.fileName == fileName; });
    // A source picture is readable while any record of the owner points at it.
    const auto source = std::find_if(m_records.cbegin(), m_records.cend(), [&](const HistoryRecord &r) {
        return r.sourceImageUrl == mediaUrl(fileName);
    });
    const HistoryRecord *found = record != m_records.cend() ? &*record : source != m_records.cend() ? &*source : nullptr;
    // The check for an empty name matters because records without a picture have an empty file
    // name and would match it.
    if (fileName.isEmpty() || !found)
        return nullptr;
    const bool published = record != m_records.cend() && !record->galleryPostId.isEmpty();
    // Three ways lead in: a share link, being the owner of the record found, or any signed-in user
    // when the picture is published. The test for a non-empty user id keeps published pictures
    // from callers without a session.
    if (!shared && found->ownerId != userId && !(published && !userId.isEmpty()))
        return nullptr;
    auto it = m_pictures.find(fileName);
    if (it == m_pictures.end()) {
        // Text-to-image pictures are redrawn from their recipe (after a restart as well); an edit's
        // picture depends on its upload and lives only as long as the process.
        if (record == m_records.cend() || (!record->seeded && record->action == QLatin1String("edit")))
            return nullptr;
        const QByteArray bytes = drawImage(record->prompt.isEmpty() ? record->id : record->prompt, record->look);
        if (bytes.isEmpty())
            return nullptr;
        // Cached so that the next request does not draw again.
        it = m_pictures.insert(fileName, bytes);
    }
    return &*it;
}

// Links record and post in both directions. The argument must be the stored record, not a copy,
// and callers check beforehand that it has a picture and no post yet. The reference returned holds
// until the post list changes.
const GalleryPost &HistoryStore::publish(HistoryRecord &record)
{
    GalleryPost post{QStringLiteral("p-%1").arg(++m_nextPost), record.id, record.ownerId, m_state.now()};
    record.galleryPostId = post.id;
    m_posts.append(post);
    // A published record no longer takes up retention, so the owner's used count may drop.
    recountRetention(record.ownerId);
    m_changed = true;
    return m_posts.last();
}

// Takes the post's id where withdrawByHistory takes the record's. An unknown post and another
// user's post both give false.
bool HistoryStore::withdrawPost(const QString &ownerId, const QString &postId)
{
    const auto post = std::find_if(m_posts.cbegin(), m_posts.cend(), [&](const GalleryPost &p) {
        return p.id == postId && p.ownerId == ownerId;
    });
    if (post == m_posts.cend())
        return false;
    return withdrawByHistory(ownerId, post->historyId);
}

// Undoes publish on both sides. The record may be published again later and then gets a new post
// id, since the counter only moves on.
bool HistoryStore::withdrawByHistory(const QString &ownerId, const QString &historyId)
{
    HistoryRecord *record = find(ownerId, historyId);
    if (!record || record->galleryPostId.isEmpty())
        return false;
    m_posts.removeIf([&](const GalleryPost &p) { return p.historyId == historyId; });
    record->galleryPostId.clear();
    recountRetention(ownerId);
    m_changed = true;
    return true;
}

// The token is a random UUID written as 32 hex digits, without braces or dashes, so it fits in a
// URL path as it is. It maps to the file name, not to the record id.
QString HistoryStore::share(const HistoryRecord &record)
{
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    m_shares.insert(token, record.fileName);
    m_changed = true;
    return token;
}

// Counts from scratch instead of adjusting, so it can follow any change. Failed records count as
// well, published ones do not. The result is capped at the total: 7 unpublished records with a
// total of 5 give 5 used. An unknown owner is ignored.
void HistoryStore::recountRetention(const QString &ownerId)
{
    SimUser *user = m_state.userForUpdate(ownerId);
    if (!user)
        return;
    // Both allowances start from zero, as the loop only adds; otherwise the last record of an
    // action could never leave the count.
    retentionOf(*user, QStringLiteral("generate")).used = 0;
    retentionOf(*user, QStringLiteral("edit")).used = 0;
    for (const HistoryRecord &record : m_records) {
        if (record.ownerId == ownerId && record.galleryPostId.isEmpty()) {
            Allowance &kept = retentionOf(*user, record.action);
            kept.used = std::min(kept.total, kept.used + 1);
        }
    }
}

// The form for saving, unlike json(): it keeps the owner, the drawing recipe and milliseconds, and
// writes empty fields too. loadJson reads the same keys, so a field added here has to be added
// there.
QJsonObject HistoryStore::toJson() const
{
    QJsonArray records;
    for (const HistoryRecord &r : m_records) {
        records.append(QJsonObject{{QStringLiteral("id"), r.id},
                                   {QStringLiteral("owner_id"), r.ownerId},
                                   {QStringLiteral("action"), r.action},
                                   {QStringLiteral("status"), r.status},
                                   {QStringLiteral("prompt"), r.prompt},
                                   {QStringLiteral("size"), r.size},
                                   {QStringLiteral("quality"), r.quality},
                                   {QStringLiteral("background"), r.background},
                                   {QStringLiteral("image_mode"), r.imageMode},
                                   {QStringLiteral("error_message"), r.errorMessage},
                                   {QStringLiteral("quality_mode_label"), r.qualityModeLabel},
                                   {QStringLiteral("width"), r.look.size.width()},
                                   {QStringLiteral("height"), r.look.size.height()},
                                   {QStringLiteral("format"), r.look.format},
                                   {QStringLiteral("encoder_quality"), r.look.quality},
                                   {QStringLiteral("transparent"), r.look.transparent},
                                   {QStringLiteral("size_known"), r.sizeKnown},
                                   {QStringLiteral("file_name"), r.fileName},
                                   {QStringLiteral("created_at"), r.createdAt.toString(Qt::ISODateWithMs)},
                                   {QStringLiteral("duration_ms"), r.durationMs},
                                   {QStringLiteral("source_image_url"), r.sourceImageUrl},
                                   {QStringLiteral("gallery_post_id"), r.galleryPostId},
                                   {QStringLiteral("seeded"), r.seeded}});
    }
    QJsonArray posts;
    for (const GalleryPost &p : m_posts) {
        posts.append(QJsonObject{{QStringLiteral("id"), p.id},
                                 {QStringLiteral("history_id"), p.historyId},
                                 {QStringLiteral("owner_id"), p.ownerId},
                                 {QStringLiteral("created_at"), p.createdAt.toString(Qt::ISODateWithMs)}});
    }
    QJsonObject shares;
    for (auto it = m_shares.cbegin(); it != m_shares.cend(); ++it)
        shares.insert(it.key(), it.value());
    // The counters are saved as the last numbers given out, not the next free ones.
    return {{QStringLiteral("records"), records},
            {QStringLiteral("posts"), posts},
            {QStringLiteral("shares"), shares},
            {QStringLiteral("next_record"), m_nextRecord},
            {QStringLiteral("next_post"), m_nextPost}};
}

// Replaces the whole content. A document without a records array is refused before anything is
// cleared, so the store stays as it was. Single missing values become empty, zero or false.
bool HistoryStore::loadJson(const QJsonValue &document)
{
    const QJsonObject o = document.toObject();
    if (!o.value(QStringLiteral("records")).isArray())
        return false;
    m_records.clear();
    for (const QJsonValue &entry : o.value(QStringLiteral("records")).toArray()) {
        const QJsonObject e = entry.toObject();
        HistoryRecord r;
        r.id = e.value(QStringLiteral("id")).toString();
        r.ownerId = e.value(QStringLiteral("owner_id")).toString();
        r.action = e.value(QStringLiteral("action")).toString();
        r.status = e.value(QStringLiteral("status")).toString();
        r.prompt = e.value(QStringLiteral("prompt")).toString();
        r.size = e.value(QStringLiteral("size")).toString();
        r.quality = e.value(QStringLiteral("quality")).toString();
        r.background = e.value(QStringLiteral("background")).toString();
        r.imageMode = e.value(QStringLiteral("image_mode")).toString();
        r.errorMessage = e.value(QStringLiteral("error_message")).toString();
        r.qualityModeLabel = e.value(QStringLiteral("quality_mode_label")).toString();
        r.look.size = QSize(e.value(QStringLiteral("width")).toInt(), e.value(QStringLiteral("height")).toInt());
        r.look.format = e.value(QStringLiteral("format")).toString();
        r.look.quality = e.value(QStringLiteral("encoder_quality")).toString();
        r.look.transparent = e.value(QStringLiteral("transparent")).toBool();
        r.sizeKnown = e.value(QStringLiteral("size_known")).toBool();
        r.fileName = e.value(QStringLiteral("file_name")).toString();
        r.createdAt = QDateTime::fromString(e.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs);
        r.durationMs = e.value(QStringLiteral("duration_ms")).toInteger();
        r.sourceImageUrl = e.value(QStringLiteral("source_image_url")).toString();
        r.galleryPostId = e.value(QStringLiteral("gallery_post_id")).toString();
        r.seeded = e.value(QStringLiteral("seeded")).toBool();
        m_records.append(r);
    }
    m_posts.clear();
    // The link between record and post is read from both sides as saved and is not rebuilt here.
    for (const QJsonValue &entry : o.value(QStringLiteral("posts")).toArray()) {
        const QJsonObject e = entry.toObject();
        m_posts.append({e.value(QStringLiteral("id")).toString(), e.value(QStringLiteral("history_id")).toString(),
                        e.value(QStringLiteral("owner_id")).toString(),
                        QDateTime::fromString(e.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs)});
    }
    m_shares.clear();
    const QJsonObject shares = o.value(QStringLiteral("shares")).toObject();
    for (auto it = shares.constBegin(); it != shares.constEnd(); ++it)
        m_shares.insert(it.key(), it.value().toString());
    // Cached pictures belong to the content just replaced, and a file name could match a different
    // record now.
    m_pictures.clear();
    // With 300 saved here, the next record becomes h-301.
    m_nextRecord = o.value(QStringLiteral("next_record")).toInt();
    m_nextPost = o.value(QStringLiteral("next_post")).toInt();
    // The content now equals the document it came from, so there is nothing to save yet.
    m_changed = false;
    return true;
}

} // namespace kavrel::sim
