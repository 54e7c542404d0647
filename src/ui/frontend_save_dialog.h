#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace kavrel {

class FrontendDialogRoute;
class StableFormDialog;

/// The action behind "保存": completes on success, throws otherwise. Write it as a plain function
/// returning a task (a member coroutine, say), not as a capturing coroutine lambda.
using SaveAction = std::function<QCoro::Task<void>()>;

/// The standard dialog for a small form whose "保存" runs an asynchronous action: the title, the
/// fields in a column, the action's failure in the theme's error colour below them, and the buttons
/// "取消" and "保存". While the action runs the fields take no input, both buttons are disabled, the
/// save button reads "保存中…" and neither Escape nor the barrier closes the dialog. It closes only
/// on success; a failure stays shown in the dialog, with the fields as they were.
class FrontendSaveDialog final : public QWidget
{
    Q_OBJECT

public:
    /// The page of `route` (see showFrontendDialog); it takes the fields.
    FrontendSaveDialog(FrontendDialogRoute &route, const QString &title, const QList<QWidget *> &fields,
                       SaveAction onSave);
    Q_DISABLE_COPY_MOVE(FrontendSaveDialog)

    /// Opens the dialog over the window of `context`; true after a successful save, false otherwise.
    static QCoro::Task<bool> open(QWidget *context, QString title, QList<QWidget *> fields, SaveAction onSave);

    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] QPushButton *saveButton() const { return m_saveButton; }
    [[nodiscard]] QPushButton *cancelButton() const { return m_cancelButton; }
    [[nodiscard]] QLabel *errorLabel() const { return m_errorLabel; }

    /// Runs the action (ignored while it runs).
    void _save();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finishSave(std::exception_ptr failure);
    void setSaving(bool saving);
    void setError(std::optional<QString> error);

    QPointer<FrontendDialogRoute> m_route;
    SaveAction m_onSave;
    QWidget *m_fields;
    QLabel *m_errorLabel;
    QPushButton *m_cancelButton;
    QPushButton *m_saveButton;
    bool m_saving = false;
    std::optional<QString> m_error;
};

} // namespace kavrel
