#pragma once

#include "app_context.h"

#include <QMainWindow>

namespace kavrel {

class AppMotion;
class BrandNotifier;
class PageStack;
class SessionStore;
class ThemeController;

/// The application window: titled with the active skin's name, holding the page stack whose
/// first page is the startup gate.
class KavrelApp final : public QMainWindow
{
    Q_OBJECT

public:
    KavrelApp(SessionStore &store, BrandNotifier &brands, const ThemeController &themes, const AppMotion &motion,
              QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(KavrelApp)

    [[nodiscard]] PageStack &pages() const { return *m_pages; }
    [[nodiscard]] AppContext &context() { return m_context; }

private:
    AppContext m_context;
    PageStack *m_pages;
};

} // namespace kavrel
