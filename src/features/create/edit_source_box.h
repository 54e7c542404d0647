#pragma once

#include "offered_picture.h"

#include <QAbstractButton>

#include <optional>

namespace kavrel {

class DecodedImageView;
class IconView;
class ProgressRing;
class TextBlock;

/// The edit screen's source box, full width and 200 high, rounded and outlined in the skin's accent:
/// without a source a large add-photo icon over the skin's pick prompt and the line that drop and
/// paste work too; with one, the picture fitted inside without cropping (decoded off the
/// user-interface thread). Pressing it (click, Space, Enter) asks for a picture. It takes a drag
/// offering a picture (a local picture file or image data; see offeredPicture()) and shows that it
/// would while the drag hovers over it.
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
    /// While a task runs the box looks unavailable; it still takes a drop, which the screen refuses
    /// with the reason.
    void setAvailable(bool available);
    [[nodiscard]] bool isAvailable() const { return m_available; }
    /// A spinner in place of the picture while a dropped or pasted picture is being written.
    void setPreparing(bool preparing);
    [[nodiscard]] bool isPreparing() const { return m_preparing; }
    /// Whether a drag offering a picture hovers over the box.
    [[nodiscard]] bool isDragHovering() const { return m_dragHover; }

    [[nodiscard]] DecodedImageView *imageView() const { return m_image; }
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    /// A picture was dropped on the box.
    void pictureDropped(const kavrel::OfferedPicture &picture);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void refresh();

    std::optional<QString> m_source;
    DecodedImageView *m_image;
    QWidget *m_empty;
    IconView *m_icon;
    ProgressRing *m_spinner;
    TextBlock *m_prompt;
    TextBlock *m_alsoDrop;
    QString m_pickPrompt;
    bool m_available = true;
    bool m_preparing = false;
    bool m_dragHover = false;
};

} // namespace kavrel
