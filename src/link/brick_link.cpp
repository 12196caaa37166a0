#include "link/brick_link.h"

#include "common/error_record.h"
#include "common/errors.h"

#include <QCoreApplication>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(TowerLink)
};

}  // namespace

void failNotOpen()
{
    throw Failure(errors::kTowerNotOpen, Words::tr("De poort naar de brick is niet open"));
}

}  // namespace korvalo
