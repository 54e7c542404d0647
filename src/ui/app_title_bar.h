#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QShortcut;
class QToolButton;

namespace kavrel {

/// The bar above a screen and its title, centred. Above a pushed screen it has a back button at the
/// start, and Escape anywhere in that screen asks to go back as the button does; above a tab of the
/// home shell (which has nowhere to go back to) it has none.
class AppTitleBar final : public QWidget
{
    Q_OBJECT

public:
    enum class Kind
    {
        page, ///< a pushed screen: with the back button
        tab,  ///< a tab of the home shell: the title alone
    };

    explicit AppTitleBar(const QString &title, Kind kind = Kind::page, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(AppTitleBar)

    [[nodiscard]] QString title() const;
    void setTitle(const QString &title);
    /// Puts `action` (an appBarButton, taken) at the end of the bar, after the actions added before.
    void addAction(QWidget *action);
    /// The back button; null on a tab.
    [[nodiscard]] QToolButton *backButton() const { return m_back; }

Q_SIGNALS:
    void backRequested();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyLook();
    void bindEscape();

    QToolButton *m_back;
    QLabel *m_title;
    QHBoxLayout *m_actions;
    QPointer<QShortcut> m_escape; ///< on the screen the bar stands above, once shown
};

} // namespace kavrel
