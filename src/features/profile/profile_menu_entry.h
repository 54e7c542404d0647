#pragma once

#include <QAbstractButton>

class QLabel;
class QPainter;

namespace kavrel {

class ProgressRing;
class TextBlock;

/// One entry of the profile menu: a title, a subtitle under it and a trailing mark (a chevron, a
/// progress ring, a red dot, a count badge or a delete sign), the whole row pressable.
class ProfileMenuEntry final : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Trailing { chevron, remove, none };

    ProfileMenuEntry(const QString &title, const QString &subtitle, Trailing trailing = Trailing::chevron,
                     QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ProfileMenuEntry)

    void setSubtitle(const QString &subtitle);
    [[nodiscard]] QString subtitle() const;
    /// Shows the ring instead of the trailing mark: determinate from 0 to 1, or spinning (none).
    void setBusy(bool busy, std::optional<double> progress = std::nullopt);
    [[nodiscard]] bool isBusy() const { return m_busy; }
    /// A small red dot beside the trailing mark.
    void setDot(bool shown);
    /// A red count badge ("99+" from 100); hidden at 0.
    void setBadge(int count);
    /// The trailing mark in the skin's secondary accent (sign-out, console entries).
    void setEmphasis(bool emphasis);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColours();

    TextBlock *m_title;
    TextBlock *m_subtitle;
    QLabel *m_badge;
    ProgressRing *m_ring;
    Trailing m_trailing;
    bool m_busy = false;
    bool m_dot = false;
    bool m_emphasis = false;
};

/// The card behind a pressable row of the profile list: a rounded surface that darkens when pressed
/// or hovered, with a focus ring.
void paintProfileCard(QPainter &painter, const QAbstractButton &card);

} // namespace kavrel
