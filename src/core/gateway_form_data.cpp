#include "gateway_form_data.h"

#include "gateway_exception.h"
#include "value_parsers.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMimeDatabase>

#include <memory>

namespace kavrel {

QHttpMultiPart *formDataParts(const OrderedFields &fields, const std::optional<QString> &imagePath)
{
    std::unique_ptr<QFile> file;
    if (imagePath) {
        file = std::make_unique<QFile>(*imagePath);
        if (!file->open(QIODevice::ReadOnly))
            throw LocalError(QString());
    }

    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setBody(textOr(value).toUtf8());
        multipart->append(part);
    }
    if (!file)
        return multipart.release();

    const QString fileName = QFileInfo(*imagePath).fileName();
    QString quotedName = fileName;
    quotedName.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
    QHttpPart image;
    image.setHeader(QNetworkRequest::ContentDispositionHeader,
                    QStringLiteral("form-data; name=\"image\"; filename=\"%1\"").arg(quotedName));
    // The type follows the extension only: the file's content is the gateway's to judge.
    image.setHeader(QNetworkRequest::ContentTypeHeader,
                    QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name());
    image.setBodyDevice(file.get());
    multipart->append(image);
    file.release()->setParent(multipart.get());
    return multipart.release();
}

} // namespace kavrel
