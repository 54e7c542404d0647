#include "image_request_recovery.h"

namespace kavrel {

ImageRequestRecovery::ImageRequestRecovery(QObject *parent) : QObject(parent) {}

void ImageRequestRecovery::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    Q_EMIT stopped();
}

} // namespace kavrel
