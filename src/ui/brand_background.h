#pragma once

#include "app_brand.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QVBoxLayout;

namespace kavrel {

/// A skin's background behind a screen's content, in three layers: the skin's picture covering
/// the whole area, anchored at the top centre (the theme's window colour when the picture cannot be
/// loaded); a veil of the skin's tint; then the content widget.
///
/// The picture is drawn, veil included, at the widget's size off the user-interface thread and kept
/// until the size changes; until it arrives, and while a resize settles, the area shows the veiled
/// window colour or the last picture stretched to cover.
class BrandBackground final : public QWidget
{
    Q_OBJECT

public:
    /// Takes `content`, when given, as the child filling the area.
    explicit BrandBackground(const AppBrand &brand, QWidget *content = nullptr, QWidget *parent = nullptr);
    ~BrandBackground() override;
    Q_DISABLE_COPY_MOVE(BrandBackground)

    /// Wears another skin's background; `brand` must outlive this widget (the skins do).
    void setBrand(const AppBrand &brand);
    [[nodiscard]] const AppBrand &brand() const { return *m_brand; }

    /// Replaces the content; the old content is deleted.
    void setContent(QWidget *content);
    [[nodiscard]] QWidget *content() const { return m_content; }

    /// False once the skin's picture is known to be missing or unreadable.
    [[nodiscard]] bool hasPicture() const { return !m_missing; }
    /// Whether the picture is drawn at the current size.
    [[nodiscard]] bool isPictureReady() const;

Q_SIGNALS:
    /// A picture drawn at some size has arrived (or the picture turned out to be missing).
    void pictureUpdated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void startRender();
    void takeRender();

    const AppBrand *m_brand;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    QString m_picturePath;
    // The window colour under the veil, shown while there is no picture.
    QColor m_veiledColour;
    bool m_missing = false;
    // The picture drawn at some size; stretched until the one for the current size arrives.
    QPixmap m_rendered;
    QTimer m_renderLater;
    QFutureWatcher<QImage> m_render;
    QSize m_renderingSize;
    // Counts picture changes, so a render of a previous skin's picture is recognised and dropped.
    int m_generation = 0;
    int m_renderingGeneration = 0;
};

} // namespace kavrel
