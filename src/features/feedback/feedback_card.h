#pragma once

#include <QJsonObject>
#include <QWidget>

class QHBoxLayout;

namespace kavrel {

class CardPill;
class TextBlock;

/// Paints `pill` as the status pill of `status`: its label in bold 12-pixel text of the status
/// colour on that colour at 14 %, fully rounded.
void styleStatusPill(CardPill &pill, const QString &status);

/// One submission in the feedback list: the title (one line) with the status pill at its right,
/// the content in at most two lines, pills for the type, the category (when there is one), the
/// creation time and "已回复", and, when the administrator answered, a tinted box with the answer in
/// at most two lines. All of it is plain text. A click, Enter or Space reports `activated`.
class FeedbackCard final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int padding = 16;
    static constexpr int spacing = 8;
    static constexpr int replyPadding = 10;

    explicit FeedbackCard(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FeedbackCard)

    /// The card's height for `record` at `width`.
    [[nodiscard]] static int heightFor(const QJsonObject &record, int width);

    void bind(const QJsonObject &record);
    [[nodiscard]] const QJsonObject &record() const { return m_record; }

Q_SIGNALS:
    void activated(const QJsonObject &record);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColours();

    QJsonObject m_record;
    TextBlock *m_title;
    CardPill *m_status;
    TextBlock *m_content;
    CardPill *m_typePill;
    CardPill *m_categoryPill;
    CardPill *m_timePill;
    CardPill *m_repliedPill;
    QWidget *m_replyBox;
    TextBlock *m_reply;
};

} // namespace kavrel
