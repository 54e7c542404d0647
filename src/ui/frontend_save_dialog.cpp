/*
 * Runs a caller's asynchronous action from a small form and closes the dialog's route with the
 * result. open() builds the form inside a route and waits; _save() starts the action, and
 * finishSave() receives the outcome, whether the action threw at once, was absent or ended later.
 * In between, m_saving blocks a second save, the cancel button and the route's closing events. The
 * route gets 1 after a successful save and 0 from cancel, and open() turns 1 into true and any
 * other result into false.
 */
#include "frontend_save_dialog.h"

#include "overlay_support.h"

#include "api_error.h"
#include "app_theme.h"
#include "frontend_dialog.h"
#include "stable_form_dialog.h"
#include "task_outcome.h"
#include "widget_environment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavrel {

FrontendSaveDialog::FrontendSaveDialog(FrontendDialogRoute &route, const QString &title,
                                       const QList<QWidget *> &fields, SaveAction onSave)
    : m_route(&route),
      m_onSave(std::move(onSave)),
      m_fields(new QWidget),
      m_errorLabel(new QLabel),
      m_cancelButton(new QPushButton(QStringLiteral("取消"))),
      m_saveButton(new QPushButton(QStringLiteral("保存")))
{
    setObjectName(QStringLiteral("frontendSaveDialog"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *fieldColumn = new QVBoxLayout(m_fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(12);
    // addWidget makes each field a child of m_fields, so setSaving() can disable them all with one
    // call on that widget.
    for (QWidget *field : fields)
        fieldColumn->addWidget(field);
    column->addWidget(m_fields);

    m_errorLabel->setObjectName(QStringLiteral("frontendSaveDialogError"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    setTextStyle(m_errorLabel, TextRole::bodyMedium);
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(styleColor(activeTheme().scheme().error)));
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    m_cancelButton->setObjectName(QStringLiteral("frontendSaveDialogCancel"));
    m_saveButton->setObjectName(QStringLiteral("frontendSaveDialogSave"));
    setButtonKind(m_cancelButton, ButtonKind::text);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (!m_saving && m_route)
            m_route->done(0);
    });
    connect(m_saveButton, &QPushButton::clicked, this, &FrontendSaveDialog::_save);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new StableFormDialog(title, body, {m_cancelButton, m_saveButton}));
    route.installEventFilter(this);
}

QCoro::Task<bool> FrontendSaveDialog::open(QWidget *context, QString title, QList<QWidget *> fields,
                                           SaveAction onSave)
{
    // The builder is a local: GCC 12 destroys temporaries of a co_await expression twice.
    FrontendDialogBuilder builder = [title, fields, onSave](FrontendDialogRoute &route) -> QWidget * {
        return new FrontendSaveDialog(route, title, fields, onSave);
    };
    QList<QWidget *> editors;
    const int result = co_await showFrontendDialog(context, std::move(builder), editors);
    co_return result == 1;
}

bool FrontendSaveDialog::eventFilter(QObject *watched, QEvent *event)
{
    // While the action runs, neither Escape nor a press on the barrier closes the dialog.
    if (m_saving && watched == m_route) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                // Accepted as well as filtered out, so that the key does not travel on to the
                // route's parent widgets.
                event->accept();
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrontendSaveDialog::_save()
{
    if (m_saving)
        return;
    // This has to come before setSaving(), because Qt moves the focus away by itself when the
    // widget holding it is disabled.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
        // The focus goes to the route, where keys are still caught (Escape above).
        if (m_route)
            m_route->setFocus(Qt::OtherFocusReason);
        else
            focused->clearFocus();
    }
    setError(std::nullopt);
    setSaving(true);

    std::optional<QCoro::Task<void>> action;
    try {
        if (m_onSave)
            action = m_onSave();
    } catch (...) {
        // The action can throw before it hands back a task, for instance when it is a plain
        // function. That takes the same path as a failure inside the task.
        finishSave(std::current_exception());
        return;
    }
    // Still unset only when m_onSave is empty; having nothing to run counts as a success, and the
    // dialog closes.
    if (!action) {
        finishSave(nullptr);
        return;
    }
    // With this as the context, the callback is dropped if the dialog is destroyed before the task
    // ends.
    QCoro::connect(settled(std::move(*action)), this,
                   [this](const Settled<void> &outcome) { finishSave(outcome.failure); });
}

// A null failure means success. The saving state ends on both paths, so after a failure the
// buttons work again and the user can retry with the fields unchanged.
void FrontendSaveDialog::finishSave(std::exception_ptr failure)
{
    setSaving(false);
    if (failure)
        setError(friendlyError(failure));
    else if (m_route)
        m_route->done(1);
}

void FrontendSaveDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_fields->setEnabled(!saving);
    m_cancelButton->setEnabled(!saving);
    m_saveButton->setEnabled(!saving);
    m_saveButton->setText(saving ? QStringLiteral("保存中…") : QStringLiteral("保存"));
}

// Presence decides, not the text: nullopt hides the label, while an empty string would still count
// as an error and show it.
void FrontendSaveDialog::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    if (m_error) {
        announceAlert(m_errorLabel); // announced as it appears, as a live region would be
    }
}

} // namespace kavrel
