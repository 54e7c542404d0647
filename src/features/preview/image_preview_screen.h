#pragma once

#include "image_cache_service.h"
#include "preview_image_entry.h"

#include <QList>
#include <QTransform>
#include <QWidget>

#include <map>

class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;

namespace kavrel {

class PreviewPage;
class ProgressRing;
class _PreviewPromptText;

/// The full-window image viewer on black: pages through a list of images, zooms and pans each
/// page on its own (kept while the viewer is open), shows the prompt under the image and, when the
/// opener allows it, saves the current image. Keys: Escape closes, the arrows page, "=" and "-"
/// zoom about the centre, "0" fits the image again. In the wide layout (at least 840 wide) the app
/// bar has buttons for these and the wheel zooms; in the narrow layout pages are swiped and the
/// wheel pans.
class ImagePreviewScreen final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int wideBreakpoint = 840;
    static constexpr qreal zoomInFactor = 1.25;
    static constexpr qreal zoomOutFactor = 0.8;
    static constexpr int minimumCacheWidth = 1080;
    static constexpr int maximumCacheWidth = 2160;

    ImagePreviewScreen(ImageCacheService &cache, QList<PreviewImageEntry> entries, int initialIndex, bool allowSave,
                       QWidget *parent = nullptr);
    ~ImagePreviewScreen() override;
    Q_DISABLE_COPY_MOVE(ImagePreviewScreen)

    [[nodiscard]] const QList<PreviewImageEntry> &entries() const { return m_entries; }
    [[nodiscard]] int currentIndex() const { return m_currentIndex; }
    [[nodiscard]] bool allowSave() const { return m_allowSave; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] bool isWide() const { return width() >= wideBreakpoint; }
    /// The transformation of page `index` (identity for a page not shown yet).
    [[nodiscard]] QTransform transformAt(int index) const;
    /// The largest axis scale of the current page's transformation.
    [[nodiscard]] qreal currentScale() const;
    /// The page shown for `index`, while it exists.
    [[nodiscard]] PreviewPage *pageAt(int index) const;
    /// Whether the bottom panel (prompt, save) is shown for the current image.
    [[nodiscard]] bool bottomPanelShown() const;
    /// Whether the current image can be saved (the save button is offered).
    [[nodiscard]] bool canSaveCurrent() const;

    /// Where the save dialog asks for the place; the platform's dialog when none is set.
    void setSaveLocationChooser(SaveLocationChooser chooser) { m_chooser = std::move(chooser); }

    /// Pages by `step` (-1 or +1); nothing happens beyond the ends.
    void _move(int step);
    /// Zooms the current page about the page's centre by `factor`, the scale kept within 1 to 5;
    /// panning is dropped. Nothing happens without images.
    void _zoom(qreal factor);
    /// Fits the current page again (identity). Nothing happens without images.
    void _resetZoom();
    /// Saves the current image through the save flow (see allowSave); ignored while saving.
    void _saveCurrentImage();
    /// The width gateway images are decoded at: the page width in pixels, within 1080…2160.
    [[nodiscard]] int _previewCacheWidth() const;

Q_SIGNALS:
    /// The viewer was asked to close (Escape or the back button) while it is not on a page stack.
    void closeRequested();
    void currentIndexChanged(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildAppBar();
    void buildBottomPanel();
    void closeViewer();
    void settleOn(int index);
    void ensurePage(int index);
    void dropFarPages();
    void layoutPages();
    void refreshChrome();
    void setSaving(bool saving);
    void finishSwipe();
    [[nodiscard]] bool hasImages() const { return !m_entries.isEmpty(); }

    ImageCacheService &m_cache;
    QList<PreviewImageEntry> m_entries;
    bool m_allowSave;
    int m_currentIndex = 0;
    bool m_saving = false;
    SaveLocationChooser m_chooser;

    /// The page position: the index shown, fractional while pages move.
    qreal m_position = 0;
    QVariantAnimation *m_paging = nullptr;
    std::map<int, QTransform> m_transforms;
    std::map<int, PreviewPage *> m_pages;
    bool m_swiping = false;
    qreal m_swipeStartX = 0;
    qreal m_swipeStartPosition = 0;

    QWidget *m_appBar = nullptr;
    QToolButton *m_backButton = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_counter = nullptr;
    QWidget *m_actions = nullptr;
    QToolButton *m_previousButton = nullptr;
    QToolButton *m_nextButton = nullptr;
    QToolButton *m_zoomOutButton = nullptr;
    QToolButton *m_fitButton = nullptr;
    QToolButton *m_zoomInButton = nullptr;
    QWidget *m_viewport = nullptr;
    QLabel *m_emptyText = nullptr;
    QWidget *m_bottomPanel = nullptr;
    _PreviewPromptText *m_prompt = nullptr;
    QPushButton *m_saveButton = nullptr;
    ProgressRing *m_saveRing = nullptr;
};

} // namespace kavrel
