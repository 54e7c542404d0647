/*
 * Binds the base creation screen to generate tasks, adding no state.
 */
#include "viravezezada_screen.h"

namespace kavrel {

ViravezezadaScreen::ViravezezadaScreen(AppContext &context, QWidget *parent)
    : CreationScreen(context, ImageTaskKind::Generate, parent)
{
}

} // namespace kavrel
