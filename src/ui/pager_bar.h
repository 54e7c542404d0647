#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace kavrel {

/// The pager under a paged list: "上一页", the page text, "下一页", centred in a row. The buttons are
/// flat icon buttons (tool tips name them) or outlined buttons with their captions; the text comes
/// from the owner's caption function. The owner asks for a page on previousRequested and
/// nextRequested and tells the bar where it stands with setPage.
class PagerBar final : public QWidget
{
    Q_OBJECT

public:
    enum class Look
    {
        icons,    ///< 40 px icon buttons (arrows in the skin's colour)
        captions, ///< outlined buttons reading "上一页" and "下一页"
    };
    /// The page text for page `page` of `total`.
    using Caption = std::function<QString(int page, int total)>;

    /// Children are named `objectPrefix` + "Previous", "Next" and "PageLabel".
    PagerBar(const QString &objectPrefix, Look look, Caption caption, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PagerBar)

    /// Shows page `page` of `total`; "上一页" is enabled above page 1 and "下一页" below `total`,
    /// neither while `busy`.
    void setPage(int page, int total, bool busy);

    [[nodiscard]] QAbstractButton *previousButton() const { return m_previous; }
    [[nodiscard]] QAbstractButton *nextButton() const { return m_next; }
    [[nodiscard]] QLabel *pageLabel() const { return m_label; }

Q_SIGNALS:
    void previousRequested();
    void nextRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyIcons();

    Look m_look;
    Caption m_caption;
    QAbstractButton *m_previous;
    QAbstractButton *m_next;
    QLabel *m_label;
};

} // namespace kavrel
