#pragma once

#include "creation_screen.h"

namespace kavrel {

/// The text-to-image tab: the creation screen for generate tasks.
class ViravezezadaScreen final : public CreationScreen
{
    Q_OBJECT

public:
    explicit ViravezezadaScreen(AppContext &context, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ViravezezadaScreen)

    /// One image from one candidate (the all-candidates dialog's use-this button).
    void _generateWithCandidate(const QString &candidate) { createWithCandidate(candidate); }
    /// One image from each candidate (the dialog's create-with-all button).
    void _generateWithAllCandidates(const QStringList &candidates) { createWithAllCandidates(candidates); }
};

} // namespace kavrel
