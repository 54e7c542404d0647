#pragma once

#include "async_value.h"
#include "image_capabilities.h"
#include "image_task_kind.h"
#include "observable.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace kavrel {

class SessionStore;

/// How far the running task has come. Replaced whole on every change.
struct ImageTaskProgress
{
    ImageTaskKind kind = ImageTaskKind::Generate;
    /// Images the task asked for.
    int total = 0;
    /// Images received so far.
    int completed = 0;
    QDateTime startedAt = QDateTime::currentDateTime();

    bool operator==(const ImageTaskProgress &) const = default;
};

/// How a task ended: its kind, the images it brought back and the images it asked for.
struct ImageTaskEnd
{
    ImageTaskKind kind = ImageTaskKind::Generate;
    int received = 0;
    int asked = 0;

    bool operator==(const ImageTaskEnd &) const = default;
};

/// The result items of the last task of one kind: loading, the list, or the failure.
using ImageResults = AsyncValue<QList<QJsonObject>>;

/// The values every image of a task is made with (resolved from the capabilities beforehand).
struct ImageTaskSettings
{
    QString size;
    QString quality;
    QString background;
    QString outputFormat;
    std::optional<ImageMode> imageMode;
};

/// Throws GatewayException when a task runs (`active`): only one task of either kind at a time.
void _ensureTaskAvailable(std::optional<ImageTaskKind> active, ImageTaskKind kind);
/// The prompt of image `index` of a task: the index-th part when the prompt is split by lines
/// of "---" into several parts, else the whole prompt.
[[nodiscard]] QString _promptForBatchIndex(const QString &prompt, int index);
/// The image items of an answer value, depth first, each with its address under "url".
[[nodiscard]] QList<QJsonObject> _resultItems(const QJsonValue &value);
/// The address of an image item ("url", "src", base64 data as a data: URL, "image_url",
/// a nested "image"); empty when it has none.
[[nodiscard]] QString _imageUrl(const QJsonObject &item);
/// A quota summary of an answer: the object itself, else the all-zero summary.
[[nodiscard]] QJsonObject _quotaSummary(const QJsonValue &value);
/// A retention summary of an answer: the object itself, else `current` when usable, else the default.
[[nodiscard]] QJsonObject _historyRetentionSummary(const QJsonValue &value, const QJsonObject &current);
/// "{label}已返回 N 张图片，另有 M 张未完成。" when some images arrived and some errors were
/// reported; none otherwise.
[[nodiscard]] std::optional<QString> _partialSuccessMessage(const QString &label, const QStringList &errors,
                                                            qsizetype resultCount);
/// Replaces the shared quota and retention summaries with those of an image answer.
void _applyResponseSummaries(SessionStore &store, const QJsonObject &reply);

/// Holds the results of the last task of one kind and runs tasks of that kind, one image after
/// another, publishing results and progress as they arrive. Work begun for one session user
/// writes nothing once the user has changed.
class ImageTaskNotifier : public QObject
{
    Q_OBJECT

public:
    ~ImageTaskNotifier() override;
    Q_DISABLE_COPY_MOVE(ImageTaskNotifier)

    /// The results of the last task; starts as an empty list.
    Observable<ImageResults> state{ImageResults::withData({})};

    [[nodiscard]] ImageTaskKind kind() const { return m_kind; }
    /// Shows `items` as the results (used by request recovery).
    void restore(QList<QJsonObject> items);
    /// Shows `failure` in place of results (used by request recovery).
    void restoreFailure(std::exception_ptr failure);
    /// Empties the results (at sign-out).
    void clear();

protected:
    ImageTaskNotifier(SessionStore &store, ImageTaskKind kind, QObject *parent);

    struct TaskLabels
    {
        QString label;        ///< names the task in the partial-success notice
        QString emptyMessage; ///< the failure when no image arrived and no error was given
    };

    /// Runs one task: image i is made from prompts[i]. Returns the notice for the screen.
    QCoro::Task<std::optional<QString>> runTask(QStringList prompts, QString imagePath, ImageTaskSettings settings,
                                                TaskLabels labels);

private:
    QCoro::Task<QJsonObject> requestImage(QString prompt, QString imagePath, ImageTaskSettings settings,
                                          int batchIndex);
    void endTask();

    SessionStore &m_store;
    ImageTaskKind m_kind;
};

/// Runs text-to-image tasks and holds their results.
class GenerateImagesNotifier final : public ImageTaskNotifier
{
    Q_OBJECT

public:
    explicit GenerateImagesNotifier(SessionStore &store, QObject *parent = nullptr);

    /// A task of `count` images from one prompt. Returns a notice for the screen, or none.
    /// Throws GatewayException only when another task runs.
    QCoro::Task<std::optional<QString>> materialize(QString prompt, int count, ImageTaskSettings settings);
    /// A task of one image per non-blank prompt; throws "没有可用推荐词。" when none is left.
    QCoro::Task<std::optional<QString>> materializePrompts(QStringList prompts, ImageTaskSettings settings);
};

/// Runs edit tasks on one source image and holds their results.
class EditImagesNotifier final : public ImageTaskNotifier
{
    Q_OBJECT

public:
    explicit EditImagesNotifier(SessionStore &store, QObject *parent = nullptr);

    /// A task of `count` edits of the image file `imagePath` by one prompt; as materialize.
    QCoro::Task<std::optional<QString>> recall(QString prompt, QString imagePath, int count,
                                               ImageTaskSettings settings);
    /// One edit per non-blank prompt; throws "没有可用推荐词。" when none is left.
    QCoro::Task<std::optional<QString>> recallPrompts(QStringList prompts, QString imagePath,
                                                      ImageTaskSettings settings);
};

} // namespace kavrel
