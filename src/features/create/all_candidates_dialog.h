#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace kavrel {

/// The texts of the all-candidates dialog, and its accent colour.
struct AllCandidatesDialogTexts
{
    QString title;        ///< "全部" and the prompt noun
    QString countLabel;   ///< "共 n 条" and the prompt noun
    QString useThisLabel; ///< "使用当前" and the prompt noun
    QString batchLabel;   ///< "全部" and the verb, with the count
    QColor accent;
};

/// What the user chose in the all-candidates dialog.
struct AllCandidatesChoice
{
    enum class Action
    {
        fill,      ///< put candidate `index` into the prompt field
        createOne, ///< start a task with candidate `index`
        createAll, ///< start a task with every candidate
    };
    Action action = Action::fill;
    int index = 0;
};

/// Lists every candidate in a dialog over the window of `context`, at most 560 wide and 72 % of the
/// window high: each with its number, its text (selectable) and the buttons "填入" and the
/// use-this button; under them the count and "关闭", and a full-width button that creates with all
/// of them. Closing (the header's cross, "关闭", Escape) gives nothing.
QCoro::Task<std::optional<AllCandidatesChoice>> openAllCandidatesDialog(QWidget *context,
                                                                       AllCandidatesDialogTexts texts,
                                                                       QStringList candidates);

} // namespace kavrel
