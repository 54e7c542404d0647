#pragma once

#include <QAbstractButton>

#include <optional>

namespace kavrel {

class DecodedImageView;

/// The 64 by 64 thumbnail of the assist's picture mode, with rounded corners. With a picture that
/// opens in full, it shows the picture cropped to fill, a small expand badge and a "详情" strip
/// along the bottom, and can be pressed; with a picture that does not open (the edit screen's
/// source image) it shows just the picture; without one, an image-search icon, and does nothing.
class ReferenceThumbnail final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int side = 64;
    static constexpr int radius = 12;

    explicit ReferenceThumbnail(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ReferenceThumbnail)

    /// The picture shown, and whether a press opens it.
    void setPicture(const std::optional<QString> &path, bool opens);
    [[nodiscard]] const std::optional<QString> &picture() const { return m_path; }
    [[nodiscard]] bool opens() const { return m_opens; }

    [[nodiscard]] QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_path;
    bool m_opens = false;
    DecodedImageView *m_image;
    QWidget *m_marks;
};

} // namespace kavrel
