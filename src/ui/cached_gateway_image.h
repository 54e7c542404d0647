#pragma once

#include "decoded_image_view.h"
#include "png_text_chunks.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

namespace kavrel {

class ImageCacheService;
class ProgressRing;
class _ImageDownloadButton;

/// A gateway image shown through the disk cache: a placeholder with a progress ring while the file
/// is fetched, the picture (faded in) once it is there, and a broken-image box when fetching or
/// decoding fails. A failure is retried on its own twice (after 600 ms, then after 1200 ms more),
/// each time with a fresh download; a tap on the box retries at once and starts the count again.
/// An inline image (a "data:image/...;base64," URL) is decoded from memory: no cache, no retry and no
/// download button. With `showDownloadButton` a round button over the bottom-right corner saves the
/// image through the save flow, in every state (also while loading and after a failure).
class CachedGatewayImage final : public QWidget
{
    Q_OBJECT

public:
    /// The height of the placeholder and error boxes when no height is given.
    static constexpr qreal defaultBoxHeight = 220;
    static constexpr int automaticRetries = 2;
    static constexpr std::chrono::milliseconds defaultRetryStep{600};

    struct Config
    {
        /// A gateway URL, or an inline image in data-URI form.
        QString url;
        /// Display size; none lets the layout decide.
        std::optional<qreal> width;
        std::optional<qreal> height;
        ImageFit fit = ImageFit::cover;
        std::optional<qreal> borderRadius;
        bool showDownloadButton = false;
        /// The width in pixels the picture is decoded at; none decodes at the size shown.
        std::optional<int> cacheWidth;
        /// Text entries the download button writes into a saved PNG (the prompt and settings).
        QList<PngTextEntry> pngText;
    };

    enum class State
    {
        loading,
        shown,
        failed
    };

    CachedGatewayImage(ImageCacheService &cache, Config config, QWidget *parent = nullptr);
    ~CachedGatewayImage() override;
    Q_DISABLE_COPY_MOVE(CachedGatewayImage)

    /// Takes a new configuration; only a different URL loads again (with the retry count at 0).
    void setConfig(Config config);
    [[nodiscard]] const Config &config() const { return m_config; }

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] int retryAttempts() const { return m_retryAttempts; }
    [[nodiscard]] bool retryPending() const { return m_retryTimer.isActive(); }
    [[nodiscard]] bool saving() const { return m_saving; }
    /// Whether the URL is an inline image shown from memory.
    [[nodiscard]] bool isInline() const { return m_inlineBytes.has_value(); }
    [[nodiscard]] DecodedImageView *imageView() const { return m_image; }
    [[nodiscard]] QWidget *downloadButton() const;

    /// The unit of the automatic retry delays (600 ms); tests change it. A pending retry is
    /// rescheduled with the new unit.
    void setRetryStep(std::chrono::milliseconds step);

    /// What a tap on the error box does: retry at once with a fresh download, the count back at 0.
    void retryNow();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

Q_SIGNALS:
    void stateChanged(kavrel::CachedGatewayImage::State state);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyConfig();
    void load(bool forceRefresh);
    void showFile(const QString &file);
    void fail();
    void scheduleRetry();
    void setState(State state);
    void placeChildren();
    void saveImage();

    ImageCacheService &m_cache;
    Config m_config;
    std::optional<QByteArray> m_inlineBytes;
    State m_state = State::loading;
    int m_retryAttempts = 0;
    QTimer m_retryTimer;
    std::chrono::milliseconds m_retryStep = defaultRetryStep;
    /// Counts loads, so that the answer of a load that was overtaken is dropped.
    quint64 m_loadGeneration = 0;
    bool m_saving = false;
    DecodedImageView *m_image;
    ProgressRing *m_ring;
    _ImageDownloadButton *m_downloadButton = nullptr;
};

/// The bytes of an inline image: the text after the first "base64," of a trimmed URL that starts
/// with "data:image/" and contains "base64,", decoded as standard Base64. None for other URLs and
/// for invalid Base64 (such a URL is then treated like any other).
[[nodiscard]] std::optional<QByteArray> inlineImageBytes(const QString &url);

} // namespace kavrel
