/*
 * Builds a multipart form from ordered fields and an optional file. The file is read whole into
 * memory first, so a read failure throws before any part is added.
 */
#include "gateway_form_data.h"

#include "gateway_exception.h"
#include "value_parsers.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace kavrel {

MultipartForm formDataParts(const OrderedFields &fields, const std::optional<QString> &imagePath,
                            const QString &fileField)
{
    QByteArray image;
    if (imagePath) {
        QFile file(*imagePath);
        if (!file.open(QIODevice::ReadOnly))
            throw LocalError(QString());
        image = file.readAll();
        // readAll has no failure result of its own and may return only part of the file; without
        // this check a truncated picture would be uploaded.
        if (file.error() != QFileDevice::NoError)
            throw LocalError(QString());
    }

    MultipartForm form;
    for (const auto &[name, value] : fields)
        form.addField(name, textOr(value).toUtf8());
    if (imagePath) {
        const QString fileName = QFileInfo(*imagePath).fileName();
        // The type follows the extension only: the file's content is the gateway's to judge.
        form.addFile(fileField, fileName,
                     QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name().toLatin1(),
                     image);
    }
    return form;
}

} // namespace kavrel
