#pragma once

#include "image_capabilities.h"
#include "image_settings_resolution.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace kavrel {

class CompactDropdownField;
class ExpandableSection;
class FrontendSection;

/// What the panel reports when the user picks an entry; the screen keeps the values.
struct ImageSettingsActions
{
    std::function<void(int)> onCount;
    std::function<void(ImageResolutionTier)> onResolution;
    std::function<void(ImageAspectRatioOption)> onAspect;
    std::function<void(const QString &)> onQuality;
    std::function<void(const QString &)> onBackground;
    std::function<void(const QString &)> onOutputFormat;
};

/// The image settings of a creation screen: a section "图片设置" with the count, resolution and
/// aspect fields, and a closed part "高级设置" with quality, background and file format. Two fields
/// stand side by side from 320 pixels of width (times the text scale), one per line below that.
/// It holds no values of its own: it shows the ones it is given and reports picks.
class ImageSettingsPanel final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int twoColumnWidth = 320;
    static constexpr int fieldGap = 12;

    ImageSettingsPanel(const ImageActionOptions &options, const QList<ImageOption> &outputFormats,
                       ImageSettingsActions actions, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ImageSettingsPanel)

    /// New capabilities: the entries of every field follow.
    void setOptions(const ImageActionOptions &options, const QList<ImageOption> &outputFormats);
    /// The values to show: the screen's choices as resolved against the capabilities in use.
    void setValues(const ImageSettingsChoices &values);

    [[nodiscard]] CompactDropdownField *countField() const { return m_count; }
    [[nodiscard]] CompactDropdownField *resolutionField() const { return m_resolution; }
    [[nodiscard]] CompactDropdownField *aspectField() const { return m_aspect; }
    [[nodiscard]] CompactDropdownField *qualityField() const { return m_quality; }
    [[nodiscard]] CompactDropdownField *backgroundField() const { return m_background; }
    [[nodiscard]] CompactDropdownField *outputFormatField() const { return m_outputFormat; }
    [[nodiscard]] ExpandableSection *advancedSection() const { return m_advanced; }

private:
    ImageSettingsActions m_actions;
    CompactDropdownField *m_count;
    CompactDropdownField *m_resolution;
    CompactDropdownField *m_aspect;
    CompactDropdownField *m_quality;
    CompactDropdownField *m_background;
    CompactDropdownField *m_outputFormat;
    ExpandableSection *m_advanced;
};

} // namespace kavrel
