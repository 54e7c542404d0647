#pragma once

#include "compact_dropdown_menu.h"

#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace kavrel {

/// A compact selector of one value from a list. The field shows its label and the label of the
/// current value on one line (cut with an ellipsis) in a box with 12 of inner margin, and a chevron
/// in the primary colour pointing down, or up while the menu is open; it looks focused while the
/// menu is open and disabled when there are no items. A click toggles the menu; with the field
/// focused, Down or Up opens it with the focus on the selected item (the first when none is
/// selected), and focus comes back to the field when such a menu closes. The menu opens 6 below the
/// field at its start edge, at least 224 and at most min(440, window width - 24) wide, and between
/// 96 and 360 (at most the window height - 32) high. Choosing an item makes it the value, closes the
/// menu and reports the value. A change of the number of items closes an open menu.
class CompactDropdownField final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int innerMargin = 12;
    static constexpr int labelGap = 2;
    static constexpr int chevronSize = 20;
    static constexpr int menuGap = 6;
    static constexpr int minimumMenuWidth = 224;
    static constexpr int maximumMenuWidth = 440;
    static constexpr int menuSideRoom = 24;
    static constexpr int minimumMenuHeight = 96;
    static constexpr int maximumMenuHeight = 360;
    static constexpr int menuHeightRoom = 32;

    using ChangeCallback = std::function<void(const QVariant &value)>;

    CompactDropdownField(const QString &label, const QVariantList &items, const QVariant &value = {},
                         QWidget *parent = nullptr);
    ~CompactDropdownField() override;
    Q_DISABLE_COPY_MOVE(CompactDropdownField)

    [[nodiscard]] const QString &label() const { return m_label; }
    void setLabel(const QString &label);

    [[nodiscard]] const QVariantList &items() const { return m_items; }
    [[nodiscard]] const QStringList &itemLabels() const { return m_itemLabels; }
    /// Replaces the items and, optionally, their labels (an item without a label shows its value's text).
    void setItems(const QVariantList &items, const QStringList &itemLabels = {});
    void setItemLabels(const QStringList &itemLabels);

    [[nodiscard]] const QVariant &value() const { return m_value; }
    /// Sets the current value without reporting it.
    void setValue(const QVariant &value);

    /// Fixes the field's width; without it the field takes the width its layout gives it.
    void setFieldWidth(int width);
    /// The menu's wanted width; without it, the field's width. The menu clamps it.
    void setMenuWidth(std::optional<int> width);
    [[nodiscard]] std::optional<int> menuWidth() const { return m_menuWidth; }

    /// Called with the chosen value, after `valueChanged`.
    void setOnChanged(ChangeCallback callback);

    /// The index of the first item equal to the value, or -1.
    [[nodiscard]] int selectedIndex() const;
    /// The text of the item at `index`: its label when there is one, otherwise its value's text.
    [[nodiscard]] QString itemText(int index) const;
    /// The text the field shows: the selected item's text, or the value's own text when no item
    /// matches (empty for no value).
    [[nodiscard]] QString shownText() const;

    [[nodiscard]] bool isMenuOpen() const { return m_menu != nullptr; }
    /// The open menu, or null.
    [[nodiscard]] CompactDropdownMenu *menu() const { return m_menu; }
    /// Opens the menu (nothing happens without items or when disabled). `fromKeyboard` moves the
    /// focus to the selected item, or the first one, and brings it back to the field afterwards.
    void openMenu(bool fromKeyboard = false);
    void closeMenu();

    /// The menu's panel for a field at `field` in a window (or dialog) of `area`, for a wanted width
    /// and the height its items need; `keyboardInset` is the height an on-screen keyboard covers.
    [[nodiscard]] static QRect menuGeometry(const QSize &area, const QRect &field, int wantedWidth,
                                            int contentHeight, bool rightToLeft, int keyboardInset = 0);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    void valueChanged(const QVariant &value);
    void menuOpenChanged(bool open);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void choose(int index);
    void itemsChanged(bool countChanged);
    void describe();
    [[nodiscard]] bool isActive() const;

    QString m_label;
    QVariantList m_items;
    QStringList m_itemLabels;
    QVariant m_value;
    std::optional<int> m_menuWidth;
    ChangeCallback m_onChanged;
    QPointer<CompactDropdownMenu> m_menu;
    bool m_openedByKeyboard = false;
    bool m_pressed = false;
};

} // namespace kavrel
