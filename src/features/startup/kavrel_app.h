#pragma once

#include "app_context.h"
#include "window_geometry.h"

#include <QMainWindow>

namespace kavrel {

class AppMotion;
class BrandNotifier;
class PageStack;
class SessionStore;
class ThemeController;

/// The application window: titled with the active skin's name, holding the page stack whose
/// first page is the startup gate. It opens where it was last closed, or centred on the screen.
class KavrelApp final : public QMainWindow
{
    Q_OBJECT

public:
    /// The size the window opens at the first time, when the screen leaves room for it.
    static constexpr QSize preferredSize{1280, 820};
    static constexpr QSize minimumWindowSize{640, 480};

    KavrelApp(SessionStore &store, BrandNotifier &brands, const ThemeController &themes, const AppMotion &motion,
              QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(KavrelApp)

    [[nodiscard]] PageStack &pages() const { return *m_pages; }
    [[nodiscard]] AppContext &context() { return m_context; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    AppContext m_context;
    WindowGeometryKeeper m_geometry;
    PageStack *m_pages;
};

} // namespace kavrel
