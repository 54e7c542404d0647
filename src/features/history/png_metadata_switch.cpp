/*
 * Ties a check box to a stored preference: a toggle writes the value, and if the write fails the
 * box is set back with its signals blocked, so that the reversal does not trigger another write.
 */
#include "png_metadata_switch.h"

#include "bottom_notice.h"
#include "png_text_chunks.h"
#include "preferences_store.h"

namespace kavrel {

PngMetadataSwitch::PngMetadataSwitch(PreferencesStore &preferences, QWidget *parent)
    : QCheckBox(QStringLiteral("保存 PNG 时写入提示词和参数"), parent), m_preferences(preferences)
{
    setObjectName(QStringLiteral("pngMetadataSwitch"));
    setChecked(writesPngPromptMetadata(preferences));
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        if (m_preferences.setValue(QLatin1String(pngPromptMetadataKey), on))
            return;
        const QSignalBlocker block(this);
        setChecked(!on);
        showBottomNotice(this, QStringLiteral("设置未能保存，请稍后重试。"));
    });
}

} // namespace kavrel
