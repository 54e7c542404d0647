/*
 * Saves a cached image to a place the user picks and then offers to open its folder. The chooser
 * is handed to the cache service, which the coroutine awaits; the notice follows only if a file
 * was saved and the screen is still visible.
 */
#include "image_save_flow.h"

#include "action_bottom_notice.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace kavrel {

SaveLocationChooser platformSaveLocationChooser(QWidget *parent)
{
    // The chooser can outlive the widget; the dialog then opens without a parent.
    QPointer<QWidget> owner = parent;
    return [owner](const SaveFileRequest &request) -> std::optional<QString> {
        // Folder "/p" and name "a.png" start the dialog at "/p/a.png"; without a folder the name
        // stands alone.
        const QString start =
            request.directory.isEmpty() ? request.suggestedName : QDir(request.directory).filePath(request.suggestedName);
        const QString filter = QStringLiteral("%1 (*.%2)").arg(request.filterLabel, request.extension);
        const QString chosen =
            QFileDialog::getSaveFileName(owner ? owner->window() : nullptr, QString(), start, filter);
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen;
    };
}

bool openContainingFolder(const QString &file)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

QCoro::Task<std::optional<SavedImage>> saveImageWithUserFlow(QWidget *screen, ImageCacheService &cache, QString url,
                                                             SaveLocationChooser chooser, QList<PngTextEntry> pngText)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    // The screen may be deleted while the coroutine is suspended, which turns this pointer null.
    QPointer<QWidget> shown = screen;
    if (!chooser)
        chooser = platformSaveLocationChooser(screen);

    const std::optional<SavedImage> saved = co_await cache.saveImageAs(trimmed, std::move(chooser), std::move(pngText));
    if (saved && shown && shown->isVisible()) {
        const QString file = saved->file;
        // The action holds its own copy of the path, as it may run after this coroutine has ended.
        showActionBottomNotice(shown, QStringLiteral("已保存：") + QDir::toNativeSeparators(file),
                               QStringLiteral("打开文件夹"), [file] { openContainingFolder(file); });
    }
    co_return saved;
}

} // namespace kavrel
