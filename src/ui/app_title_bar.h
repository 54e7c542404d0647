#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace kavrel {

/// The bar above a pushed screen: a back button at the start and the screen's title, centred.
class AppTitleBar final : public QWidget
{
    Q_OBJECT

public:
    explicit AppTitleBar(const QString &title, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(AppTitleBar)

    [[nodiscard]] QString title() const;
    [[nodiscard]] QToolButton *backButton() const { return m_back; }

Q_SIGNALS:
    void backRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyLook();

    QToolButton *m_back;
    QLabel *m_title;
};

} // namespace kavrel
