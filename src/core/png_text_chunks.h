#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace kavrel {

/// One text entry of a PNG file: a keyword (Latin-1, 1 to 79 characters) and its UTF-8 text.
struct PngTextEntry
{
    QString keyword;
    QString text;
};

/// `data` with one iTXt chunk per entry right after the IHDR chunk, when `data` is a PNG file (by
/// its signature and a well-formed IHDR); the pixels are not touched and nothing is re-encoded.
/// Anything else, and entries whose keyword is unusable, are left as they are. Never throws: on
/// any failure `data` comes back unchanged.
[[nodiscard]] QByteArray insertPngTextChunks(const QByteArray &data, const QList<PngTextEntry> &entries) noexcept;

class PreferencesStore;

/// The preference that says whether saved PNGs carry the prompt and the settings.
inline constexpr char pngPromptMetadataKey[] = "png_prompt_metadata";
/// Its value: true unless the preference holds a false value.
[[nodiscard]] bool writesPngPromptMetadata(const PreferencesStore &preferences);

/// The text entries a saved history picture carries: "Description" = the prompt, "Comment" =
/// compact JSON of the settings the record holds, "Software" = "Kavrel".
[[nodiscard]] QList<PngTextEntry> historyPngText(const QJsonObject &record);

} // namespace kavrel
