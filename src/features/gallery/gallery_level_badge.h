#pragma once

#include <QJsonValue>

namespace kavrel {

class CardPill;

/// Shows an author's level ("level_info") on `pill`: hidden when there is none or its "label" is
/// empty, else the label (11 px, semi-bold) in the badge colour on that colour at 14 % opacity.
void _levelBadge(CardPill &pill, const QJsonValue &levelInfo);

} // namespace kavrel
