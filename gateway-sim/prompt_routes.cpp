// The prompt-candidates endpoints: candidate prompts from an idea, from a picture and from an edit
// intention, as a language model behind the gateway would give them. The answers are made up from
// the request (its words, or the picture's size and main colour), so the same request always gets
// the same answer, and they come in the shapes real models answer in.

#include "body_fields.h"
#include "multipart.h"
#include "prompt_answers.h"
#include "route_families.h"
#include "route_table.h"
#include "sim_state.h"

#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace kavrel::sim {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kMaxIdeaLength = 2000;
constexpr int kMaxCount = 5;
// Enough to show an idea in a candidate without making a page of it.
constexpr int kIdeaShown = 120;
// Some character that is no blank, the ideographic space included.
const QString kNotBlank = u"[^\\s\\p{Z}]"_s;

// What the candidates are made from.
struct Source
{
    QString idea;     ///< the idea or edit intention, made one line without brackets
    QImage picture;   ///< the picture to read (null for an idea)
    bool divergent = false;
    bool editIntention = false; ///< an idea sent to the picture route: an edit intention
};

// The idea as it may appear in a candidate: one line, no braces or brackets (a candidate must not
// look like JSON), not too long.
QString shownIdea(const QString &idea)
{
    static const QRegularExpression breaks(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression brackets(u"[{}\\[\\]]"_s);
    QString text = QString(idea).replace(breaks, u" "_s).remove(brackets).trimmed();
    if (text.size() > kIdeaShown)
        text = text.left(kIdeaShown) + u"…"_s;
    return text;
}

// A rough Chinese name of the picture's main colour (its average, from a small copy).
QString mainColourName(const QImage &picture)
{
    const QImage small = picture.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    qint64 r = 0, g = 0, b = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const QRgb pixel = small.pixel(x, y);
            r += qRed(pixel);
            g += qGreen(pixel);
            b += qBlue(pixel);
        }
    }
    const qint64 n = qint64(small.width()) * small.height();
    const QColor average(int(r / n), int(g / n), int(b / n));
    if (average.valueF() < 0.2)
        return u"黑色"_s;
    if (average.hsvSaturationF() < 0.15)
        return average.valueF() > 0.85 ? u"白色"_s : u"灰色"_s;
    const int hue = average.hsvHue();
    if (hue < 15 || hue >= 345)
        return u"红色"_s;
    if (hue < 45)
        return u"橙色"_s;
    if (hue < 70)
        return u"黄色"_s;
    if (hue < 160)
        return u"绿色"_s;
    if (hue < 200)
        return u"青色"_s;
    if (hue < 260)
        return u"蓝色"_s;
    return u"紫色"_s;
}

// Six distinct single-line candidates; the routes hand out as many as asked (plus one for the
// object shape).
QStringList candidatesFor(const Source &source)
{
    if (!source.picture.isNull()) {
        const QString subject = u"一幅 %1×%2 的画面，以%3为主色调"_s.arg(source.picture.width())
                                    .arg(source.picture.height())
                                    .arg(mainColourName(source.picture));
        if (source.divergent)
            return {subject + u"，改画成超现实的梦境，色块漂浮在空中"_s, subject + u"，换成赛博朋克夜景，霓虹反光"_s,
                    subject + u"，做成儿童绘本插画，线条稚拙"_s, subject + u"，变成古典油画，厚涂笔触"_s,
                    subject + u"，拆解成几何拼贴海报"_s, subject + u"，化作水墨写意，大片留白"_s};
        return {subject + u"，写实摄影，光线柔和，细节清晰"_s, subject + u"，数字插画，构图居中，边缘干净"_s,
                subject + u"，电影感画面，浅景深，暖色调光影"_s, subject + u"，极简海报设计，留白充足"_s,
                subject + u"，水彩风格，色彩通透"_s, subject + u"，三维渲染，柔和全局光照"_s};
    }
    const QString idea = source.idea;
    if (source.editIntention && source.divergent)
        return {u"大胆改写原图：%1，并把整体换成梦幻的紫色调"_s.arg(idea),
                u"保留轮廓，%1，背景改为星空下的旷野"_s.arg(idea),
                u"以%1为起点，改成复古胶片质感，颗粒明显"_s.arg(idea),
                u"把原图重绘成版画风格，同时%1"_s.arg(idea),
                u"%1，再加入意想不到的超现实元素"_s.arg(idea), u"%1，整体改成黑白高反差"_s.arg(idea)};
    if (source.editIntention)
        return {u"在原图基础上%1，保持主体构图不变"_s.arg(idea), u"%1，其余部分与原图一致，光影自然衔接"_s.arg(idea),
                u"只调整需要的区域：%1，边缘过渡柔和"_s.arg(idea), u"%1，保留原图的色调和质感"_s.arg(idea),
                u"细致地%1，不改变人物和主体的位置"_s.arg(idea), u"%1，画面干净，没有多余元素"_s.arg(idea)};
    if (source.divergent)
        return {u"%1，换成超现实主义的梦境画面"_s.arg(idea), u"%1，蒸汽朋克风格，黄铜齿轮与蒸汽"_s.arg(idea),
                u"%1，像素艺术，复古游戏画面"_s.arg(idea), u"%1，浮世绘风格，平涂色块"_s.arg(idea),
                u"%1，微缩模型摄影，移轴效果"_s.arg(idea), u"%1，霓虹灯下的雨夜街头"_s.arg(idea)};
    return {u"%1，清晨柔光，细节丰富的写实摄影"_s.arg(idea), u"%1，水彩插画风格，色彩通透"_s.arg(idea),
            u"%1，电影感构图，黄昏逆光，景深虚化"_s.arg(idea), u"%1，极简扁平插画，配色克制"_s.arg(idea),
            u"%1，油画质感，笔触清晰"_s.arg(idea), u"%1，三维渲染，柔和的全局光照"_s.arg(idea)};
}

// The shape for a request: forced, or one of the four by a stable hash of what was asked.
PromptAnswerShape shapeFor(const PromptAnswers &answers, const QByteArray &key)
{
    if (answers.shape != PromptAnswerShape::ByRequest)
        return answers.shape;
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    switch (quint8(digest.at(0)) % 4) {
    case 0:
        return PromptAnswerShape::ObjectList;
    case 1:
        return PromptAnswerShape::BareList;
    case 2:
        return PromptAnswerShape::FencedJson;
    default:
        return PromptAnswerShape::NumberedText;
    }
}

SimResponse textResponse(const QString &text)
{
    SimResponse response;
    response.body = text.toUtf8();
    response.withHeader("Content-Type", "text/plain; charset=utf-8");
    return response;
}

SimResponse answer(const PromptAnswers &answers, const Source &source, int count, const QByteArray &key)
{
    if (answers.content == PromptAnswerContent::EmptyList)
        return jsonResponse(QJsonObject{{u"candidates"_s, QJsonArray()}});
    if (answers.content == PromptAnswerContent::UndecodableJson)
        return textResponse(u"```json\n{\"candidates\": [\"%1\", \n```"_s.arg(candidatesFor(source).first()));

    QStringList candidates = candidatesFor(source);
    if (answers.content == PromptAnswerContent::RepeatInFirstThree)
        candidates.insert(1, candidates.first());
    const QStringList asked = candidates.mid(0, count);
    switch (shapeFor(answers, key)) {
    case PromptAnswerShape::ByRequest:
    case PromptAnswerShape::ObjectList:
        return jsonResponse(QJsonObject{{u"candidates"_s, QJsonArray::fromStringList(candidates.mid(0, count + 1))}});
    case PromptAnswerShape::BareList:
        return jsonResponse(QJsonArray::fromStringList(asked + QStringList{u"  "_s, asked.first()}));
    case PromptAnswerShape::FencedJson: {
        const QByteArray inner =
            QJsonDocument(QJsonObject{{u"prompts"_s, QJsonArray::fromStringList(asked)}}).toJson(QJsonDocument::Compact);
        const QString content = u"```json "_s + QString::fromUtf8(inner) + u" ```"_s;
        const QJsonObject choice{
            {u"index"_s, 0},
            {u"message"_s, QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, content}}}};
        return jsonResponse(QJsonObject{{u"choices"_s, QJsonArray{choice}}});
    }
    case PromptAnswerShape::NumberedText: {
        static const QStringList markers{u"%1. "_s, u"%1) "_s, u"%1、"_s};
        QString text;
        for (qsizetype i = 0; i < asked.size(); ++i)
            text += markers.at(i % markers.size()).arg(i + 1) + asked.at(i) + u'\n';
        return textResponse(text);
    }
    }
    return errorResponse(500, u"Internal Server Error"_s);
}

bool truthy(const QString &text)
{
    const QString value = text.trimmed().toLower();
    return value == u"1"_s || value == u"true"_s || value == u"yes"_s || value == u"on"_s;
}

SimResponse fromIdea(const SimState &state, const PromptAnswers &answers, const SimRequest &request)
{
    if (!sessionUser(request, state))
        return notAuthenticated();
    BodyFields fields(request.body);
    const QString idea = fields.text(u"idea"_s, requiredText(1, kMaxIdeaLength, kNotBlank));
    const int count = fields.integer(u"count"_s, 1, kMaxCount, 3);
    if (!fields.ok())
        return fields.errorResponse();
    const Source source{shownIdea(idea), QImage(), false, false};
    return answer(answers, source, count, "idea\n" + idea.toUtf8() + '\n' + QByteArray::number(count));
}

SimResponse fromPicture(const SimState &state, const PromptAnswers &answers, const SimRequest &request)
{
    if (!sessionUser(request, state))
        return notAuthenticated();
    const std::optional<QList<FormPart>> parts = parseFormData(request.header("Content-Type"), request.body);
    if (!parts)
        return errorResponse(400, u"提示词请求需要 multipart/form-data 表单。"_s);

    QJsonObject texts;
    const FormPart *file = nullptr;
    for (const FormPart &part : *parts) {
        if (part.isFile && part.name == u"image"_s)
            file = &part;
        else if (!part.isFile)
            texts.insert(part.name, QString::fromUtf8(part.data));
    }
    BodyFields fields(texts);
    const int count = fields.integer(u"count"_s, 1, kMaxCount, 3);
    const bool divergent = truthy(fields.text(u"divergent"_s, optionalText(8)));
    QString idea;
    if (!file) // without a picture the idea is what the candidates come from
        idea = fields.text(u"idea"_s, requiredText(1, kMaxIdeaLength, kNotBlank));
    if (!fields.ok())
        return fields.errorResponse();

    QByteArray key = "picture\n" + QByteArray::number(count) + (divergent ? "\ndivergent\n" : "\n");
    Source source;
    source.divergent = divergent;
    if (file) {
        source.picture = QImage::fromData(file->data);
        if (source.picture.isNull())
            return errorResponse(400, u"无法读取上传的图片，请换一张 PNG、JPEG 或 WebP 图片。"_s);
        key += QCryptographicHash::hash(file->data, QCryptographicHash::Sha256);
    } else {
        source.idea = shownIdea(idea);
        source.editIntention = true;
        key += idea.toUtf8();
    }
    return answer(answers, source, count, key);
}

} // namespace

void addPromptRoutes(RouteTable &routes, const SimState &state, const PromptAnswers &answers)
{
    const SimState *s = &state;
    const PromptAnswers *a = &answers;
    routes.add("POST", u"/api/ai/prompt-candidates"_s, [s, a](const SimRequest &r) { return fromIdea(*s, *a, r); });
    routes.add("POST", u"/api/ai/image-prompt-candidates"_s,
               [s, a](const SimRequest &r) { return fromPicture(*s, *a, r); });
}

} // namespace kavrel::sim
