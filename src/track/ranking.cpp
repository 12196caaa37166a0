#include "track/ranking.h"

#include "common/number_text.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(Ranking)
};

}  // namespace

QString firstName(const QString& nameBox)
{
    return nameBox.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).value(0);
}

QString placeText(int place, int total)
{
    return Words::tr("%1e van %2").arg(integerText(place), integerText(total));
}

QString finishWords(const HallEntry& entry, int total)
{
    if (entry.place == 1 && !entry.shared)
        return Words::tr("Nieuwe topscore!");
    return placeText(entry.place, total);
}

}  // namespace korvalo
