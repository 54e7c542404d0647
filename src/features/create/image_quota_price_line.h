#pragma once

#include "image_capabilities.h"

#include <QColor>
#include <QWidget>

namespace kavrel {

/// The price of one image on each line: "VIP:1额度/张（0.5倍）  一般:1额度/张", in small bold type in
/// the given accent colour at 88 %, wrapping when the place is narrow.
class ImageQuotaPriceLine final : public QWidget
{
    Q_OBJECT

public:
    ImageQuotaPriceLine(const ImageModeCapabilities &modes, const QColor &accent, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ImageQuotaPriceLine)

    /// The line for `modes`.
    [[nodiscard]] static QString text(const ImageModeCapabilities &modes);

    void setModes(const ImageModeCapabilities &modes);
    void setAccent(const QColor &accent);
    [[nodiscard]] const QString &shownText() const { return m_text; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QFont lineFont() const;

    QString m_text;
    QColor m_accent;
};

} // namespace kavrel
