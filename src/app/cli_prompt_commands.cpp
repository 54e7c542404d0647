/*
 * Turns an idea or a picture into candidate prompts through the session's client and prints them.
 * The skin's texts are picked first, so the same fallback serves a failure at any later step.
 * Thrown failures leave through fail, while an empty answer takes its own exit with ExitFailure.
 */
#include "cli_prompt_commands.h"

#include "brand_notifier.h"
#include "gateway_exception.h"
#include "picture_preparation.h"
#include "prompt_assist_copy.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace kavrel::cli {

namespace {

// The text as one JSON string: quotes, backslashes and line breaks escaped, so a candidate stays
// on its line.
QString jsonString(const QString &text)
{
    // The text goes into a one-element array because a JSON document holds an array or an object;
    // cutting the first and last byte removes the brackets. For a"b the array is ["a\"b"] and the
    // result "a\"b".
    const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

} // namespace

// The options are taken by value, so the coroutine keeps its own copy across suspensions; the
// session is a reference and must outlive the task.
QCoro::Task<int> promptCandidates(CliSession &session, PromptCommandOptions options)
{
    // A picture path takes precedence: if both fields are set, the idea is ignored.
    const bool fromPicture = !options.imagePath.isEmpty();
    const BrandNotifier brand(session.preferences);
    const PromptAssistCopy copy = PromptAssistCopy::of(brand.brand());
    const QString fallback = fromPicture ? copy.imageFailure() : copy.generateFailure();
    std::exception_ptr failure;
    try {
        // Checked before the session is restored, so an unreadable path fails without any request.
        if (fromPicture && !QFileInfo(options.imagePath).isReadable())
            throw LocalError(QStringLiteral("无法读取图片文件：%1").arg(options.imagePath));
        co_await session.restoreSession();

        QStringList candidates;
        if (fromPicture) {
            PicturePreparation pictures;
            const QString prepared = co_await pictures.prepare(options.imagePath);
            candidates = co_await session.client.identifyImagePromptCandidates(prepared);
        } else {
            candidates = co_await session.client.generatePromptCandidates(options.idea);
        }
        if (candidates.isEmpty()) {
            session.err << (fromPicture ? copy.imageNoResult() : copy.generateNoResult()) << Qt::endl;
            co_return ExitFailure;
        }
        // A count beyond the list is harmless: with 2 candidates and a count of 3, mid returns
        // both.
        for (const QString &candidate : candidates.mid(0, options.count))
            session.out << jsonString(candidate) << Qt::endl;
        co_return ExitOk;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return session.fail(failure, fallback);
}

} // namespace kavrel::cli
