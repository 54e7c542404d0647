/*
 * Opens the file dialog in the user's pictures folder, over the window that holds `owner`, or
 * without a parent when that is null.
 */
#include "image_file_picker.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace kavrel {

QString pickImageFile(QWidget *owner, const QString &title)
{
    const QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileDialog::getOpenFileName(owner ? owner->window() : nullptr, title, start,
                                        QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
}

} // namespace kavrel
