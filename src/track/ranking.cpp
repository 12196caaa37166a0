#include "track/ranking.h"

#include "common/number_text.h"

#include <QRegularExpression>

namespace korvalo {

QString firstName(const QString& nameBox)
{
    return nameBox.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).value(0);
}

QString placeText(int place, int total)
{
    return QStringLiteral("%1e van %2").arg(integerText(place), integerText(total));
}

QString finishWords(const HallEntry& entry, int total)
{
    if (entry.place == 1 && !entry.shared)
        return QStringLiteral("Nieuwe topscore!");
    return placeText(entry.place, total);
}

}  // namespace korvalo
