#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class QButtonGroup;

namespace kavrel {

/// One segment of a SegmentedSwitch: a checkable button that paints its part of the switch.
class SegmentedSwitchSegment final : public QAbstractButton
{
    Q_OBJECT

public:
    SegmentedSwitchSegment(const QString &value, const QString &label, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(SegmentedSwitchSegment)

    [[nodiscard]] const QString &value() const { return m_value; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_value;
};

/// A row of two or more joined segments of which exactly one is selected (as the "VIP" / "一般"
/// choice of the image line): the selected one filled in the primary colour. A click, Space or
/// Enter selects a segment; Left and Right move the choice to the neighbour. The callback hears
/// only the user's choices; `setValue` changes the selection silently.
class SegmentedSwitch final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int segmentHeight = 30;
    static constexpr int segmentPadding = 14;

    /// `segments`: pairs of value and label, in order.
    explicit SegmentedSwitch(const QList<std::pair<QString, QString>> &segments, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(SegmentedSwitch)

    [[nodiscard]] QString value() const;
    void setValue(const QString &value);
    void setOnChanged(std::function<void(const QString &value)> onChanged) { m_onChanged = std::move(onChanged); }
    [[nodiscard]] QList<SegmentedSwitchSegment *> segments() const { return m_segments; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(SegmentedSwitchSegment *segment);

    QList<SegmentedSwitchSegment *> m_segments;
    QButtonGroup *m_group;
    std::function<void(const QString &)> m_onChanged;
};

} // namespace kavrel
