#pragma once

#include <QJsonObject>

#include <QCoroTask>

class QWidget;

namespace kavrel {

/// What the detail sheet shows for `record`, every text selectable and plain: the title in bold,
/// the line of type, category ("未分类" when empty) and creation time, the status pill, then the
/// sections "内容", "分类" (with a category), "管理员回复" (or "管理员还没有回复") and "更新时间"
/// (when the record has one).
[[nodiscard]] QWidget *feedbackDetailBody(const QJsonObject &record);

/// Opens the detail of `record` as a bottom sheet 78 % of the window's height over the window of
/// `context`, and waits until it is closed.
QCoro::Task<void> showFeedbackDetail(QWidget *context, QJsonObject record);

} // namespace kavrel
