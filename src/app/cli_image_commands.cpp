#include "cli_image_commands.h"

#include "gateway_exception.h"
#include "image_settings_resolution.h"
#include "image_tasks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>

namespace kavrel::cli {

namespace {

const QString kGenerateFallback = QStringLiteral("图片生成失败。");
const QString kEditFallback = QStringLiteral("图片修改失败。");
const QString kPendingFallback = QStringLiteral("读取图片请求记录失败。");
const QString kNotRecovered = QStringLiteral("图片结果尚未找回，请稍后重试。");

// The image extensions a result file may get; anything else is saved as ".png".
const QStringList kImageExtensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                   QStringLiteral("webp"), QStringLiteral("gif")};

ImageTaskNotifier &holderFor(CliSession &session, ImageTaskKind kind)
{
    if (kind == ImageTaskKind::Edit)
        return session.store.editImagesProvider();
    return session.store.generateImagesProvider();
}

// A local file name for a result: a digest of its address and an extension from a fixed list,
// so that nothing the gateway sent becomes part of a path.
QString resultFileName(const QString &url)
{
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    const QString suffix = QFileInfo(QUrl(url).path()).suffix().toLower();
    return QStringLiteral("kavrel-%1.%2").arg(digest, kImageExtensions.contains(suffix) ? suffix : QStringLiteral("png"));
}

// The capabilities the creation screens work with: the gateway's, or the built-in set when they
// cannot be read (the image call then reports why the gateway cannot be used).
QCoro::Task<ImageCapabilities> capabilitiesInUse(CliSession &session)
{
    try {
        co_return ImageCapabilities::fromJson(co_await session.client.imageCapabilities());
    } catch (const std::exception &) {
        co_return ImageCapabilities::builtIn();
    }
}

bool offers(const QList<ImageOption> &options, const QString &value)
{
    return std::any_of(options.begin(), options.end(), [&value](const ImageOption &o) { return o.value == value; });
}

QString optionValues(const QList<ImageOption> &options)
{
    QStringList values;
    for (const ImageOption &option : options)
        values.append(option.value);
    return values.join(QStringLiteral(", "));
}

// Prints the results a task holder ended with, downloading each into `outDir` when given.
// A holder in the error state fails with its failure; a failed download fails after every line
// has been printed.
QCoro::Task<int> printResults(CliSession &session, ImageResults results, QString outDir, QString fallback)
{
    if (results.hasError())
        co_return session.fail(results.error, fallback);
    const QList<QJsonObject> items = results.data.value_or(QList<QJsonObject>());
    if (items.isEmpty())
        co_return session.fail(std::make_exception_ptr(LocalError(QString())), fallback);

    std::exception_ptr downloadFailure;
    for (QJsonObject item : items) {
        if (!outDir.isEmpty()) {
            const QString url = item.value(QLatin1String("url")).toString();
            const QString path = QDir(outDir).absoluteFilePath(resultFileName(url));
            try {
                co_await session.client.downloadFile(url, path);
                item.insert(QStringLiteral("file"), path);
            } catch (...) {
                downloadFailure = std::current_exception();
            }
        }
        session.out << QString::fromUtf8(QJsonDocument(item).toJson(QJsonDocument::Compact)) << Qt::endl;
    }
    if (downloadFailure)
        co_return session.fail(downloadFailure, QStringLiteral("下载失败。"));
    co_return ExitOk;
}

// The output folder, created when missing; empty when no download was asked for.
QString prepareOutDir(const QString &outDir)
{
    if (outDir.isEmpty())
        return {};
    const QString absolute = QDir(outDir).absolutePath();
    if (!QDir().mkpath(absolute))
        throw LocalError(QStringLiteral("无法创建输出文件夹：%1").arg(absolute));
    return absolute;
}

} // namespace

QCoro::Task<int> createImages(CliSession &session, ImageCommandOptions options)
{
    const bool edit = options.kind == ImageTaskKind::Edit;
    const QString fallback = edit ? kEditFallback : kGenerateFallback;
    std::exception_ptr failure;
    try {
        const QString outDir = prepareOutDir(options.outDir);
        if (edit && !QFileInfo(options.imagePath).isReadable())
            throw LocalError(QStringLiteral("无法读取图片文件：%1").arg(options.imagePath));
        co_await session.restoreSession();

        const ImageCapabilities capabilities = co_await capabilitiesInUse(session);
        const ImageActionOptions &action = edit ? capabilities.edit : capabilities.generate;
        const int count = options.count.value_or(1);
        if (count < 1 || count > action.maxImagesPerRequest)
            co_return session.usage(QStringLiteral("--count must be from 1 to %1").arg(action.maxImagesPerRequest));
        if (options.quality && !offers(action.qualities, *options.quality))
            co_return session.usage(QStringLiteral("--quality must be one of: ") + optionValues(action.qualities));
        if (options.background && !offers(action.backgrounds, *options.background))
            co_return session.usage(QStringLiteral("--background must be one of: ") +
                                    optionValues(action.backgrounds));
        if (options.mode) {
            if (!capabilities.imageModes.allowed.contains(*options.mode))
                co_return session.usage(QStringLiteral("--mode %1 is not open to this account")
                                            .arg(imageModeValue(*options.mode)));
            session.store.pickImageMode(*options.mode, capabilities);
        }

        // Resolved as the screens resolve their choices, with tier and aspect "auto" (then the
        // preferred ratio, the tall one without a window, does not matter); --size overrides.
        ImageSettingsChoices choices;
        choices.count = count;
        choices.quality = options.quality.value_or(QString());
        choices.background = options.background.value_or(QString());
        choices.outputFormat = options.outputFormat;
        ResolvedImageSettings resolved =
            resolveImageSettings(choices, action, capabilities.outputFormats, _defaultAspectRatioForDevice(QSize()),
                                 session.store.selectedImageMode(capabilities));
        if (options.size)
            resolved.settings.size = *options.size;

        // Two statements, not one conditional expression: GCC 12 destroys the result of a
        // co_await inside ?: too early.
        std::optional<QString> notice;
        if (edit)
            notice = co_await session.store.editImagesProvider().recall(options.prompt, options.imagePath,
                                                                        resolved.count, resolved.settings);
        else
            notice = co_await session.store.generateImagesProvider().materialize(options.prompt, resolved.count,
                                                                                resolved.settings);
        if (notice)
            session.err << *notice << Qt::endl;
        co_return co_await printResults(session, holderFor(session, options.kind).state.value(), outDir, fallback);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return session.fail(failure, fallback);
}

QCoro::Task<int> showPendingImageRequest(CliSession &session)
{
    std::exception_ptr failure;
    try {
        co_await session.restoreSession();
        const std::optional<QJsonObject> record = co_await session.client.pendingImageRequest();
        if (record)
            session.out << QString::fromUtf8(QJsonDocument(*record).toJson(QJsonDocument::Compact)) << Qt::endl;
        co_return ExitOk;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return session.fail(failure, kPendingFallback);
}

QCoro::Task<int> resumeImageRequest(CliSession &session, QString outDir)
{
    std::exception_ptr failure;
    try {
        const QString folder = prepareOutDir(outDir);
        co_await session.restoreSession();
        const std::optional<QJsonObject> record = co_await session.client.pendingImageRequest();
        if (!record)
            co_return ExitOk;
        const ImageTaskKind kind = record->value(QLatin1String("action")).toString() == QLatin1String("edit")
                                       ? ImageTaskKind::Edit
                                       : ImageTaskKind::Generate;
        co_await session.store.imageRequestResumeProvider().run();
        // A failed resumption leaves its failure in the holder; one that brought nothing back
        // (the outcome is still unknown) leaves the holder empty.
        co_return co_await printResults(session, holderFor(session, kind).state.value(), folder, kNotRecovered);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return session.fail(failure, kPendingFallback);
}

} // namespace kavrel::cli
