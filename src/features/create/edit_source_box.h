#pragma once

#include <QAbstractButton>

#include <optional>

namespace kavrel {

class DecodedImageView;
class IconView;
class TextBlock;

/// The edit screen's source box, full width and 200 high, rounded and outlined in the skin's accent:
/// without a source a large add-photo icon over the skin's pick prompt and the line that drop and
/// paste work too; with one, the picture fitted inside without cropping (decoded off the
/// user-interface thread). Pressing it (click, Space, Enter) asks for a picture.
class EditSourceBox final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int boxHeight = 200;
    static constexpr int radius = 16;
    static constexpr int iconSide = 44;

    explicit EditSourceBox(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(EditSourceBox)

    /// The picture shown; none shows the empty box.
    void setSource(const std::optional<QString> &path);
    [[nodiscard]] const std::optional<QString> &source() const { return m_source; }
    /// The skin's pick prompt.
    void setPrompt(const QString &prompt);
    [[nodiscard]] QString prompt() const;

    [[nodiscard]] DecodedImageView *imageView() const { return m_image; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    std::optional<QString> m_source;
    DecodedImageView *m_image;
    QWidget *m_empty;
    IconView *m_icon;
    TextBlock *m_prompt;
    TextBlock *m_alsoDrop;
};

} // namespace kavrel
