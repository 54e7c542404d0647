#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>

class QLabel;
class QPushButton;
class QToolButton;

namespace kavrel {

class BusyButton;
class CachedGatewayImage;
class CardPill;
class ImageCacheService;
class SourceThumbnail;
class TextBlock;
struct AppBrand;

/// Which operations run on the record a card shows.
struct CompendiumCardBusy
{
    bool deleting = false;
    bool publishing = false;
    bool sharing = false;
    bool retrying = false;
};

/// One history record as a card: the picture (with the source picture of an edit at its top-left
/// corner and the quality badge at its bottom-left), a header row (status, action, publish, delete),
/// the prompt in two lines, the time, duration and share pills, and for a failed record its failure
/// text with "重新生成" and "复制提示词". The card is bound to a record and may be bound to another
/// later (the list grid recycles cards); its requests go out as signals carrying the record shown.
/// Every section has a fixed height, so heightFor() knows a card's height without laying it out.
class CompendiumCard final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int padding = 14;
    static constexpr int spacing = 10;
    static constexpr int headerHeight = 32;
    static constexpr int metaHeight = 28;
    static constexpr int sourceThumbnailSize = 70;
    static constexpr int imageDecodeWidth = 720;
    static constexpr std::chrono::milliseconds longPress{500};

    explicit CompendiumCard(ImageCacheService &cache, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(CompendiumCard)

    /// Shows `record` in the words and colours of `brand`, its picture `imageHeight` tall. With
    /// `pngText`, the picture's download button writes the prompt and settings into a saved PNG.
    void bind(const QJsonObject &record, const CompendiumCardBusy &busy, const AppBrand &brand, int imageHeight,
              bool pngText);
    [[nodiscard]] const QJsonObject &record() const { return m_record; }

    /// The height of the card for `record` with a picture `imageHeight` tall.
    [[nodiscard]] int heightFor(const QJsonObject &record, int imageHeight) const;
    /// The picture's height for a window `windowWidth` wide: 0.8 of it, within 280…420.
    [[nodiscard]] static int imageHeightFor(int windowWidth);

    [[nodiscard]] CachedGatewayImage *image() const { return m_image; }

Q_SIGNALS:
    void previewRequested(const QJsonObject &record);
    void sourcePreviewRequested(const QJsonObject &record);
    void promptDetailsRequested(const QJsonObject &record);
    void copyPromptRequested(const QJsonObject &record);
    void deleteRequested(const QJsonObject &record);
    void publishRequested(const QJsonObject &record);
    void shareRequested(const QJsonObject &record);
    void retryRequested(const QJsonObject &record);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyLook();
    void applyKindColours();
    [[nodiscard]] int promptPanelHeight() const;
    [[nodiscard]] int failureBoxHeight() const;

    /// What the card's style sheets depend on.
    struct LookKey
    {
        const AppBrand *brand = nullptr;
        const void *theme = nullptr;
        bool operator==(const LookKey &) const = default;
    };

    ImageCacheService &m_cache;
    LookKey m_look;
    QJsonObject m_record;
    const AppBrand *m_brand = nullptr;
    bool m_edit = false;
    bool m_successful = false;

    QWidget *m_imageBox;
    CachedGatewayImage *m_image = nullptr;
    SourceThumbnail *m_sourceFrame;
    QLabel *m_qualityBadge;

    CardPill *m_statusChip;
    CardPill *m_actionPill;
    BusyButton *m_publishButton;
    QToolButton *m_deleteButton;

    QWidget *m_promptPanel;
    TextBlock *m_promptText;
    QToolButton *m_copyButton;
    QTimer m_pressTimer;

    CardPill *m_timePill;
    CardPill *m_durationPill;
    BusyButton *m_shareButton;

    QWidget *m_failureBox;
    TextBlock *m_failureText;
    BusyButton *m_retryButton;
    QPushButton *m_failureCopyButton;
};

} // namespace kavrel
