#pragma once

#include <QLayout>
#include <QList>

namespace kavrel {

/// Lays widgets in rows, a widget that does not fit starting a new row below: each row begins at
/// the start edge (left in left-to-right text) or, for `fromEnd`, is aligned to the end edge. Its
/// height follows the width (height for width).
class WrapLayout final : public QLayout
{
public:
    WrapLayout(QWidget *parent, int spacing, bool fromEnd = false);
    ~WrapLayout() override;
    Q_DISABLE_COPY_MOVE(WrapLayout)

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    [[nodiscard]] int count() const override { return static_cast<int>(m_items.size()); }
    [[nodiscard]] QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    /// Places the items in `area` (when `apply`) and returns the height they take.
    int place(const QRect &area, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_gap;
    bool m_fromEnd;
};

} // namespace kavrel
