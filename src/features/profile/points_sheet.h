#pragma once

#include <QColor>
#include <QJsonObject>

#include <QCoroTask>

class QWidget;

namespace kavrel {

/// `child` centred in an area 240 high: the waiting and failure states of the rewards sheets.
[[nodiscard]] QWidget *sheetStateBox(QWidget *child);

/// The body of the points sheet for `summary` once it is there: the balance and today's change,
/// today's events (or "当日还没有积分变化") and the rules, in `accent`.
[[nodiscard]] QWidget *pointsSummaryView(const QJsonObject &summary, const QColor &accent);

/// Opens the "积分明细" sheet (72 % of the window high) over `context`: a ring while `summary` is
/// fetched, the user-facing message when it fails, else the summary. Waits until it is closed.
QCoro::Task<void> showPointsSheet(QWidget *context, QCoro::Task<QJsonObject> summary, QColor accent);

} // namespace kavrel
