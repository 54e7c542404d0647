#pragma once

#include "app_brand.h"

#include <QString>
#include <QStringList>

namespace kavrel {

/// The wording of the prompt assist and the candidate flows in one skin: twelve words of the skin
/// and the texts built from them and from the skin's names of its history and its two tasks.
struct PromptAssistCopy
{
    QString generatePromptNoun; ///< what a text-to-image prompt is called
    QString generateVerb;       ///< the verb of text-to-image
    QString generateSeat;       ///< what one stored text-to-image result is called
    QString generateAction;     ///< the verb of the history-full warning of text-to-image
    QString editPromptNoun;
    QString editVerb;
    QString editSeat;
    QString editAction;
    QString ideaModeLabel;  ///< the idea mode chip
    QString ideaVerb;       ///< the button that asks for idea candidates
    QString imageModeLabel; ///< the picture mode chip
    QString imageVerb;      ///< the verb of picture reading

    /// The skin's names used in the texts: its history, and its two tasks.
    QString historyName;
    QString generateTaskName;
    QString editTaskName;

    /// The copy of a skin.
    [[nodiscard]] static PromptAssistCopy of(const AppBrand &brand);

    [[nodiscard]] QString generateBatchLabel(int n) const;
    [[nodiscard]] QString editBatchLabel(int n) const;
    [[nodiscard]] QString generateCountLabel(int n) const;
    [[nodiscard]] QString editCountLabel(int n) const;
    [[nodiscard]] QString generateAllTitle() const;
    [[nodiscard]] QString editAllTitle() const;
    [[nodiscard]] QString generateNoCurrent() const;
    [[nodiscard]] QString editNoCurrent() const;
    [[nodiscard]] QString generateBatchNotice(int n) const;
    [[nodiscard]] QString editBatchNotice(int n) const;
    /// The history is full: running `n` more tasks pushes out the oldest records.
    [[nodiscard]] QString generateRetentionLimitMessage(int n, int total, int used) const;
    [[nodiscard]] QString editRetentionLimitMessage(int n, int total, int used) const;
    [[nodiscard]] QString generateBusy() const;
    [[nodiscard]] QString editBusy() const;
    [[nodiscard]] QString generateUseThisLabel() const;
    [[nodiscard]] QString editUseThisLabel() const;
    [[nodiscard]] QString generateEmptyCurrent() const;
    [[nodiscard]] QString editEmptyCurrent() const;
    [[nodiscard]] QString generateReady() const;
    [[nodiscard]] QString editReady() const;
    [[nodiscard]] QString generateFailure() const;
    [[nodiscard]] QString editFailure() const;
    [[nodiscard]] QString generateNoResult() const;
    [[nodiscard]] QString editNoResult() const;
    [[nodiscard]] QString writeGenerate() const;
    [[nodiscard]] QString writeEdit() const;
    [[nodiscard]] QString fillGenerate() const;
    [[nodiscard]] QString fillEdit() const;
    [[nodiscard]] QString generateFullTitle() const;
    [[nodiscard]] QString editFullTitle() const;
    [[nodiscard]] QString nextGenerateTooltip() const;
    [[nodiscard]] QString nextEditTooltip() const;
    [[nodiscard]] QString previousGenerateTooltip() const;
    [[nodiscard]] QString previousEditTooltip() const;
    /// "noun i+1/n" for the candidate at index `i` of `n`.
    [[nodiscard]] QString generateSwitcherLabel(int i, int n) const;
    [[nodiscard]] QString editSwitcherLabel(int i, int n) const;
    [[nodiscard]] QString generateBlocksEdit() const;
    [[nodiscard]] QString editBlocksGenerate() const;
    [[nodiscard]] QString imageSelectedText() const;
    [[nodiscard]] QString imageEmptyText() const;
    [[nodiscard]] QString imageReady() const;
    [[nodiscard]] QString imageFailure() const;
    [[nodiscard]] QString imageNoResult() const;
    [[nodiscard]] QString pickEditSource() const;
    [[nodiscard]] QString editIntroWithImage() const;
    [[nodiscard]] QString editIntroNoImage() const;
    [[nodiscard]] QString editDivergeReady() const;
    [[nodiscard]] QString editDivergeFailure() const;
    [[nodiscard]] QString editDivergeNoResult() const;

    /// Every word and every text of this copy (counted texts with sample numbers), for checks of
    /// the whole wording.
    [[nodiscard]] QStringList allTexts() const;
};

} // namespace kavrel
