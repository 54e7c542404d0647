#pragma once

#include <QCheckBox>

namespace kavrel {

class PreferencesStore;

/// The switch "保存 PNG 时写入提示词和参数" over the preference "png_prompt_metadata" (on when
/// unset). A choice that cannot be stored is taken back and reported in a bottom notice.
class PngMetadataSwitch final : public QCheckBox
{
    Q_OBJECT

public:
    explicit PngMetadataSwitch(PreferencesStore &preferences, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PngMetadataSwitch)

private:
    PreferencesStore &m_preferences;
};

} // namespace kavrel
