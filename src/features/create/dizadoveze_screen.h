#pragma once

#include "creation_screen.h"

namespace kavrel {

/// The image-edit tab: the creation screen for edit tasks, with the source image to edit.
class DizadovezeScreen final : public CreationScreen
{
    Q_OBJECT

public:
    explicit DizadovezeScreen(AppContext &context, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(DizadovezeScreen)

    /// One edit by one candidate (the all-candidates dialog's use-this button).
    void _recallWithCandidate(const QString &candidate) { createWithCandidate(candidate); }
    /// One edit by each candidate (the dialog's create-with-all button).
    void _recallWithAllCandidates(const QStringList &candidates) { createWithAllCandidates(candidates); }
    using CreationScreen::_pickImage;
};

} // namespace kavrel
