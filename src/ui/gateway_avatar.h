#pragma once

#include "app_theme.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace kavrel {

class CachedGatewayImage;
class ImageCacheService;

/// A round avatar: the picture at `avatarUrl` through the image cache, or, without one, the first
/// character of the name (the fallback text when the name is blank) centred on the background colour.
class GatewayAvatar final : public QWidget
{
    Q_OBJECT

public:
    struct Config
    {
        QString avatarUrl;
        QString name;
        qreal radius = 20;
        QString fallbackText;
        /// None: the skin's soft accent.
        std::optional<QColor> backgroundColor;
        /// None: the title-medium style in the primary colour.
        std::optional<TextStyle> textStyle;
    };

    GatewayAvatar(ImageCacheService &cache, Config config, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(GatewayAvatar)

    void setConfig(Config config);
    [[nodiscard]] const Config &config() const { return m_config; }

    /// The text shown instead of a picture; empty while a picture is shown.
    [[nodiscard]] QString letter() const;
    /// The picture, or null when the letter is shown.
    [[nodiscard]] CachedGatewayImage *image() const { return showsImage() ? m_image : nullptr; }

    /// The first UTF-16 code unit of the trimmed name, or the fallback text when that is empty.
    [[nodiscard]] static QString letterFor(const QString &name, const QString &fallbackText);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /// Whether the configuration has a picture to show (else the letter is shown).
    [[nodiscard]] bool showsImage() const { return !m_config.avatarUrl.trimmed().isEmpty(); }
    void apply();

    ImageCacheService &m_cache;
    Config m_config;
    /// Made for the first picture and kept, hidden while the letter is shown: a list rebinds its
    /// avatars from one author to the next, and making the picture widget anew each time is costly.
    CachedGatewayImage *m_image = nullptr;
};

} // namespace kavrel
