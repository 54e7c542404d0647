#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace kavrel {

class IconView;
class TextBlock;

/// The header of an ExpandableSection: a button that reads as the section's title and, checked,
/// as open.
class ExpandableSectionHeader final : public QAbstractButton
{
    Q_OBJECT

public:
    ExpandableSectionHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ExpandableSectionHeader)

    [[nodiscard]] TextBlock *titleBlock() const { return m_title; }
    [[nodiscard]] TextBlock *subtitleBlock() const { return m_subtitle; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;

private:
    TextBlock *m_title;
    TextBlock *m_subtitle;
    IconView *m_chevron;
};

/// A part of a form that opens and closes under its header: the title, a subtitle under it and a
/// chevron (down while closed, up while open). A click, Space or Enter on the header toggles it. It
/// starts closed; the child lives on while the part is closed, with its state. Framed, it is drawn
/// as a panel of its own (as a FrontendSection); otherwise it sits inside another panel.
class ExpandableSection final : public QWidget
{
    Q_OBJECT

public:
    ExpandableSection(const QString &title, const QString &subtitle, QWidget *child, bool framed = false,
                      QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ExpandableSection)

    [[nodiscard]] bool isExpanded() const;
    void setExpanded(bool expanded);
    [[nodiscard]] QWidget *child() const { return m_child; }
    [[nodiscard]] ExpandableSectionHeader *header() const { return m_header; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ExpandableSectionHeader *m_header;
    QPointer<QWidget> m_child;
    bool m_framed;
};

} // namespace kavrel
