#include "track/ranking.h"

#include "common/number_text.h"

namespace korvalo {

QString placeText(int place, int total)
{
    return QStringLiteral("%1e van %2").arg(integerText(place), integerText(total));
}

}  // namespace korvalo
