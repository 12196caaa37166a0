#include "scores/score_location.h"

#include <QCoreApplication>

namespace korvalo {

QString defaultScoreFolder()
{
    return QCoreApplication::applicationDirPath();
}

}  // namespace korvalo
