/*
 * Lets the user read and edit one candidate in full, as a coroutine that resumes when the dialog
 * closes. The builder makes the buttons and the dialog around a field created beforehand; the fill
 * button stores the text in a shared slot and closes the route with its own result code, which
 * decides whether the caller gets text or nothing.
 */
#include "full_candidate_dialog.h"

#include "app_theme.h"
#include "frontend_dialog.h"
#include "frontend_multi_line_edit.h"
#include "stable_form_dialog.h"

#include <QPushButton>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// Must differ from FrontendDialogRoute::dismissed, or closing would count as filling.
constexpr int kFilled = 1;

} // namespace

QCoro::Task<std::optional<QString>> openFullCandidateDialog(QWidget *context, FullCandidateDialogTexts texts,
                                                            QString candidate)
{
    auto *field = new FrontendMultiLineEdit(8, 14);
    field->setObjectName(u"fullCandidateField"_s);
    field->setPlainText(candidate);
    field->setPlaceholderText(texts.hint);
    field->setAccessibleName(texts.title);
    // Shared because the click handler writes it and the coroutine reads it after the dialog has
    // finished.
    const auto chosen = std::make_shared<std::optional<QString>>();

    // The builder is a local: GCC 12 destroys temporaries of a co_await expression twice.
    FrontendDialogBuilder builder = [field, texts, chosen](FrontendDialogRoute &route) -> QWidget * {
        auto *close = new QPushButton(u"关闭"_s);
        close->setObjectName(u"fullCandidateClose"_s);
        setButtonKind(close, ButtonKind::text);
        auto *fill = new QPushButton(texts.fillLabel);
        fill->setObjectName(u"fullCandidateFill"_s);
        QObject::connect(close, &QPushButton::clicked, &route, [&route] { route.done(FrontendDialogRoute::dismissed); });
        QObject::connect(fill, &QPushButton::clicked, &route, [&route, field, chosen] {
            *chosen = field->toPlainText().trimmed();
            route.done(kFilled);
        });
        auto *dialog = new StableFormDialog(texts.title, field, {close, fill});
        dialog->setObjectName(u"fullCandidateDialog"_s);
        return dialog;
    };
    QList<QWidget *> editors{field};
    const int result = co_await showFrontendDialog(context, std::move(builder), editors);
    if (result != kFilled)
        co_return std::nullopt;
    // A field left blank yields an empty string, distinct from the nullopt of a dismissal.
    co_return *chosen;
}

} // namespace kavrel
