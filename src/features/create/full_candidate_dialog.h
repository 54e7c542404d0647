#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace kavrel {

/// The texts of the full-candidate dialog.
struct FullCandidateDialogTexts
{
    QString title;     ///< "完整" and the prompt noun
    QString hint;      ///< the skin's prompt hint
    QString fillLabel; ///< "填入" and the prompt noun
};

/// Shows one candidate in full in a form dialog over the window of `context`, in an editable field of
/// 8 to 14 lines. "关闭" (or Escape) closes it and gives nothing; the fill button closes it and gives
/// the field's text, trimmed.
QCoro::Task<std::optional<QString>> openFullCandidateDialog(QWidget *context, FullCandidateDialogTexts texts,
                                                            QString candidate);

} // namespace kavrel
