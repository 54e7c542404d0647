#pragma once

#include <QAbstractButton>

namespace kavrel {

/// A choice chip: a rounded pill with a label that is either selected (tinted in the primary
/// colour, with a check mark before the label) or not. It is a checkable button, so a QButtonGroup
/// makes a row of chips a single choice; Space and Enter select the focused chip.
class ChoiceChip final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int chipHeight = 32;
    static constexpr int horizontalPadding = 12;
    static constexpr int checkSize = 16;
    static constexpr int checkGap = 4;

    explicit ChoiceChip(const QString &text, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ChoiceChip)

    /// Whether a selected chip shows the check mark (it does unless told otherwise); without it
    /// the tint alone marks the selection and the chip is only as wide as its label.
    void setShowsCheckMark(bool shows);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool m_showsCheckMark = true;
};

} // namespace kavrel
