/*
 * Turns an author's level value into the text, font and colours of a pill that belongs to the
 * caller.
 */
#include "gallery_level_badge.h"

#include "app_theme.h"
#include "card_pill.h"
#include "gallery_posts.h"
#include "value_parsers.h"
#include "widget_environment.h"

#include <QJsonObject>

namespace kavrel {

void _levelBadge(CardPill &pill, const QJsonValue &levelInfo)
{
    const QString label = textOr(levelInfo.toObject().value(QLatin1String("label"))).trimmed();
    // Set on both paths, so a pill hidden for one author comes back when it is filled for another.
    pill.setVisible(!label.isEmpty());
    if (label.isEmpty())
        return;
    QFont font = pill.font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    pill.setTextFont(font);
    pill.setText(label);
    const QColor colour = _badgeColor(levelInfo, activeTheme().scheme().primary);
    pill.setColours(withOpacity(colour, 0.14), colour, Qt::transparent);
}

} // namespace kavrel
