#pragma once

#include <QWidget>

namespace kavrel {

class IconView;
class TextBlock;

/// How an inline notice reads: a piece of information, or a warning that something cannot be done now.
enum class InlineNoticeTone
{
    info,
    warning
};

/// A notice that stands in the page's flow (for example "the other task is running, wait for it"):
/// a rounded box tinted in the tone's colour with an icon and plain text that wraps. Screen readers
/// read it as its text.
class InlineNotice final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int padding = 12;
    static constexpr int radius = 12;
    static constexpr int iconSize = 20;

    explicit InlineNotice(const QString &text, InlineNoticeTone tone = InlineNoticeTone::info,
                          QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(InlineNotice)

    [[nodiscard]] QString text() const;
    void setText(const QString &text);
    [[nodiscard]] InlineNoticeTone tone() const { return m_tone; }
    void setTone(InlineNoticeTone tone);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    InlineNoticeTone m_tone;
    IconView *m_icon;
    TextBlock *m_text;
};

} // namespace kavrel
