// The image endpoints: what a user may create, text to image, image edit and the status of one
// request. The work itself is done by ImageJobs.

#include "body_fields.h"
#include "image_jobs.h"
#include "multipart.h"
#include "route_families.h"
#include "route_table.h"
#include "sim_state.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <optional>
#include <variant>

namespace kavrel::sim {

namespace {

// Turns image requests into orders for ImageJobs and its results into answers. The handlers share
// one path: find the session user, check the client's request id, read the body into BodyFields,
// let readOrder build an ImageOrder or a refusal, then pass the order to ImageJobs::submit. A
// submission that fails a check on this path is answered here and does not reach the jobs. The
// capabilities and status handlers need a session too, but read no body. The state and the jobs
// belong to the caller and are reached through pointers held by the routes.
constexpr int kMaxPromptLength = 4000;
constexpr int kMinSide = 64;
constexpr int kMaxSide = 4096;
// Reported to clients by capabilities(); readOrder still takes a single image per submission.
constexpr int kMaxImagesPerRequest = 4;
// The size for "auto" when there is no source picture, or when its size is out of range.
constexpr QSize kAutoSize(1024, 1024);

// Qualities, backgrounds and modes serve twice: capabilities() offers them and readOrder accepts
// them, so a value added here is at once offered and allowed. Formats are checked but not offered.
const QStringList kQualities{QStringLiteral("auto"), QStringLiteral("low"), QStringLiteral("medium"),
                             QStringLiteral("high")};
const QStringList kBackgrounds{QStringLiteral("auto"), QStringLiteral("opaque"), QStringLiteral("transparent")};
const QStringList kFormats{QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("webp")};
const QStringList kModes{QStringLiteral("general"), QStringLiteral("vip")};

// Keeps the order given. "1024x768" serves as its own label; "auto" alone gets a readable one.
QJsonArray sizeOptions(const QStringList &values)
{
    QJsonArray options;
    for (const QString &value : values) {
        if (value == QLatin1String("auto"))
            options.append(QJsonObject{{QStringLiteral("value"), value}, {QStringLiteral("label"), QStringLiteral("自动")}});
        else
            options.append(QJsonObject{{QStringLiteral("value"), value}, {QStringLiteral("label"), value}});
    }
    return options;
}

QJsonObject actionProfile(const QStringList &sizes)
{
    // Qualities come labelled in English and backgrounds as bare values: the client puts its own
    // labels on both.
    QJsonArray qualities;
    // The label is the value in capitals: "low" becomes "LOW".
    for (const QString &quality : kQualities)
        qualities.append(QJsonObject{{QStringLiteral("value"), quality}, {QStringLiteral("label"), quality.toUpper()}});
    return {{QStringLiteral("sizes"), sizeOptions(sizes)},
            {QStringLiteral("qualities"), qualities},
            {QStringLiteral("backgrounds"), QJsonArray::fromStringList(kBackgrounds)}};
}

SimResponse capabilities(const SimState &state, const ImageJobs &jobs, const SimRequest &request)
{
    // A session is needed because the answer includes the user's own current image mode.
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    // These lists are what clients are offered, not a limit: readOrder takes any size that
    // parseSize accepts, so 800x600 works although it is not listed.
    const QStringList common{QStringLiteral("auto"),      QStringLiteral("1024x1024"), QStringLiteral("1024x768"),
                             QStringLiteral("768x1024"),  QStringLiteral("1024x576"),  QStringLiteral("576x1024"),
                             QStringLiteral("1536x1024"), QStringLiteral("1024x1536"), QStringLiteral("2048x2048")};
    const QStringList generateOnly{QStringLiteral("2048x1152"), QStringLiteral("1152x2048"),
                                   QStringLiteral("3840x2160"), QStringLiteral("2160x3840"),
                                   QStringLiteral("4096x4096")};
    // The multiplier is 2 / 2.0 = 1.0; the floating divisor keeps fractions, so a VIP cost of 3
    // would give 1.5. The recovery flag is read from the faults on each call, so a test that flips
    // it sees the change in the next answer.
    return jsonResponse(QJsonObject{
        {QStringLiteral("max_images_per_request"), kMaxImagesPerRequest},
        {QStringLiteral("profile"), QJsonObject{{QStringLiteral("generate"), actionProfile(common + generateOnly)},
                                                {QStringLiteral("edit"), actionProfile(common)}}},
        {QStringLiteral("image_modes"),
         QJsonObject{{QStringLiteral("allowed"), QJsonArray::fromStringList(kModes)},
                     {QStringLiteral("current"), user->imageMode},
                     // The multiplier counts against a base of two images: 1.0 means two quota per VIP image.
                     {QStringLiteral("vip_quota_multiplier"), kVipQuotaPerImage / 2.0},
                     {QStringLiteral("vip_quota_per_image"), kVipQuotaPerImage},
                     {QStringLiteral("general_quota_per_image"), kGeneralQuotaPerImage}}},
        {QStringLiteral("request_recovery"), QJsonObject{{QStringLiteral("enabled"), jobs.faults.requestRecovery}}},
    });
}

// "auto" or WIDTHxHEIGHT with both sides from kMinSide to kMaxSide; nothing otherwise.
std::optional<QSize> parseSize(const QString &text, const QSize &autoSize)
{
    const QString value = text.trimmed().toLower();
    // An absent size counts as "auto". autoSize is returned without a range check, so the caller
    // must pass one that is already in range.
    if (value.isEmpty() || value == QLatin1String("auto"))
        return autoSize;
    // At most five digits per side keeps toInt() far from overflow. The range is checked
    // separately: 4097x64 matches the pattern but is refused below, while 64x64 passes.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
    if (size.width() < kMinSide || size.height() < kMinSide || size.width() > kMaxSide || size.height() > kMaxSide)
        return std::nullopt;
    return size;
}

// The request id a client tags its submission with: letters, digits, "_" and "-" only.
std::optional<QString> requestIdOf(const SimRequest &request)
{
    const QString id = QString::fromLatin1(request.header("X-Image-Request-Id")).trimmed();
    // The minimum length of 0 lets an empty id through, which means the client sent none. Callers
    // must tell that apart from nullopt, which means a malformed id.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{0,128}$"));
    if (!pattern.match(id).hasMatch())
        return std::nullopt;
    return id;
}

// Reads and checks the fields both actions share; a failure is the answer to give.
std::variant<ImageOrder, SimResponse> readOrder(BodyFields &fields, const SimUser &user, const QString &action,
                                                const QString &requestId, const QImage &source)
{
    ImageOrder order;
    order.action = action;
    order.prompt = fields.text(QStringLiteral("prompt"), requiredText(1, kMaxPromptLength));
    // The field accepts up to 100 so that n = 2 passes the field check and gets the specific
    // refusal below.
    const int n = fields.integer(QStringLiteral("n"), 1, 100, 1);
    // Kept as raw text for now, since what "auto" means depends on the source picture.
    const QString size = fields.text(QStringLiteral("size"), optionalText(16));
    order.look.quality = fields.choice(QStringLiteral("quality"), kQualities, QStringLiteral("auto"));
    order.background = fields.choice(QStringLiteral("background"), kBackgrounds, QStringLiteral("auto"));
    order.look.format = fields.choice(QStringLiteral("output_format"), kFormats, QStringLiteral("png"));
    order.responseFormat = fields.choice(QStringLiteral("response_format"),
                                         {QStringLiteral("url"), QStringLiteral("b64_json")}, QStringLiteral("url"));
    order.batchIndex = fields.integer(QStringLiteral("client_batch_index"), 1, 1000, 1);
    // Without the field, the mode stored for the user applies.
    order.imageMode = fields.choice(QStringLiteral("image_mode"), kModes, user.imageMode);
    if (!fields.ok()) {
        SimResponse response = fields.errorResponse();
        return response;
    }

    // A refusal repeats the request id, if there is one, so that the client can match it to its
    // submission.
    const auto refuse = [&requestId](const QString &detail) {
        QJsonObject body{{QStringLiteral("detail"), detail}};
        if (!requestId.isEmpty())
            body.insert(QStringLiteral("image_request_id"), requestId);
        return jsonResponse(body, 400);
    };
    // Catches prompts made of white space alone. The trim serves the check; the order keeps the
    // prompt as read.
    if (order.prompt.trimmed().isEmpty())
        return refuse(QStringLiteral("请输入提示词。"));
    if (n != 1)
        return refuse(QStringLiteral("每次请求只能生成 1 张图片。"));
    // An edit without a size keeps the source's size when the gateway can make it.
    const QSize sourceSize = source.isNull() ? kAutoSize : source.size();
    // An 800x600 source gives 800x600 for "auto"; a 5000x3000 one exceeds kMaxSide and falls back
    // to 1024x1024. A null source, as generate() passes, also ends at 1024x1024. An explicit size
    // overrides all of these.
    const bool sourceFits = sourceSize.width() >= kMinSide && sourceSize.height() >= kMinSide &&
                            sourceSize.width() <= kMaxSide && sourceSize.height() <= kMaxSide;
    const std::optional<QSize> parsed = parseSize(size, sourceFits ? sourceSize : kAutoSize);
    if (!parsed)
        return refuse(QStringLiteral("不支持的图片尺寸：%1。").arg(size));
    order.look.size = *parsed;
    order.look.transparent = order.background == QLatin1String("transparent");
    // JPEG has no alpha channel, so the combination is refused instead of dropping the
    // transparency.
    if (order.look.transparent && order.look.format == QLatin1String("jpeg"))
        return refuse(QStringLiteral("透明背景只支持 png 或 webp 格式。"));
    order.source = source;
    return order;
}

SimResponse generate(const SimState &state, ImageJobs &jobs, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    const std::optional<QString> requestId = requestIdOf(request);
    if (!requestId)
        return errorResponse(400, QStringLiteral("图片请求编号格式不正确。"));
    BodyFields fields(request.body);
    // The null image marks an order without a source, so "auto" becomes kAutoSize.
    auto order = readOrder(fields, *user, QStringLiteral("generate"), *requestId, QImage());
    if (auto *refusal = std::get_if<SimResponse>(&order))
        return *refusal;
    return jobs.submit(user->id, *requestId, std::get<ImageOrder>(std::move(order)));
}

SimResponse edit(const SimState &state, ImageJobs &jobs, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    const std::optional<QString> requestId = requestIdOf(request);
    if (!requestId)
        return errorResponse(400, QStringLiteral("图片请求编号格式不正确。"));
    const std::optional<QList<FormPart>> parts = parseFormData(request.header("Content-Type"), request.body);
    if (!parts)
        return errorResponse(400, QStringLiteral("改图请求需要 multipart/form-data 表单。"));

    // The text parts become a JSON object so that edits go through the same readOrder checks as
    // generate(). Values therefore reach BodyFields as strings, for example n as "1".
    QJsonObject texts;
    const FormPart *file = nullptr;
    // When a name is repeated, the last part wins. File parts with another name are ignored, and a
    // text part called "image" does not count as the picture. The file pointer refers into parts,
    // which must stay alive until the picture is decoded.
    for (const FormPart &part : *parts) {
        if (part.isFile && part.name == QLatin1String("image"))
            file = &part;
        else if (!part.isFile)
            texts.insert(part.name, QString::fromUtf8(part.data));
    }
    BodyFields fields(texts);
    // Marked before readOrder runs, so that its fields.ok() check covers the file together with
    // the text fields.
    if (!file)
        fields.markMissing(QStringLiteral("image"));
    const QImage source = file ? QImage::fromData(file->data) : QImage();
    auto order = readOrder(fields, *user, QStringLiteral("edit"), *requestId, source);
    if (auto *refusal = std::get_if<SimResponse>(&order))
        return *refusal;
    // Undecodable data also gives a null image. It is refused after readOrder, so a bad field is
    // reported before a bad picture, and before submit(), so no job starts without a source.
    if (source.isNull()) {
        QJsonObject body{{QStringLiteral("detail"), QStringLiteral("无法读取上传的图片，请换一张 PNG、JPEG 或 WebP 图片。")}};
        if (!requestId->isEmpty())
            body.insert(QStringLiteral("image_request_id"), *requestId);
        return jsonResponse(body, 400);
    }
    return jobs.submit(user->id, *requestId, std::get<ImageOrder>(std::move(order)));
}

SimResponse requestStatus(const SimState &state, ImageJobs &jobs, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    // The user id goes along with the path's id, because requests are looked up per user.
    return jobs.status(user->id, request.pathParams.value(QStringLiteral("id")));
}

} // namespace

void addImageRoutes(RouteTable &routes, SimState &state, ImageJobs &jobs)
{
    // The handlers keep these pointers, so the state and the jobs must outlive the route table's
    // use of them.
    SimState *s = &state;
    ImageJobs *j = &jobs;
    routes.add("GET", QStringLiteral("/api/meta/image-capabilities"),
               [s, j](const SimRequest &r) { return capabilities(*s, *j, r); });
    routes.add("POST", QStringLiteral("/api/images/generate"),
               [s, j](const SimRequest &r) { return generate(*s, *j, r); });
    routes.add("POST", QStringLiteral("/api/images/edit"), [s, j](const SimRequest &r) { return edit(*s, *j, r); });
    routes.add("GET", QStringLiteral("/api/images/requests/{id}"),
               [s, j](const SimRequest &r) { return requestStatus(*s, *j, r); });
}

} // namespace kavrel::sim
