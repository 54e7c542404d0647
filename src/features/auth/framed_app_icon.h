#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace kavrel {

/// The application icon with rounded corners, framed by the skin's accent with a soft glow.
class FramedAppIcon final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int iconSize = 104;

    explicit FramedAppIcon(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FramedAppIcon)

    void setAccent(const QColor &accent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_icon;
    QColor m_accent;
};

} // namespace kavrel
