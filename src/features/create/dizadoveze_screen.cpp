/*
 * Binds the shared creation screen to edit tasks and adds no behaviour.
 */
#include "dizadoveze_screen.h"

namespace kavrel {

DizadovezeScreen::DizadovezeScreen(AppContext &context, QWidget *parent)
    : CreationScreen(context, ImageTaskKind::Edit, parent)
{
}

} // namespace kavrel
