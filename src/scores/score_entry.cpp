#include "scores/score_entry.h"

#include "common/number_text.h"
#include "scores/code_page.h"

#include <cmath>
#include <limits>

namespace korvalo {

int16_t runScore(double seconds, double points)
{
    const double sum = points + seconds;
    if (const std::optional<int16_t> score = toInt16(sum))
        return *score;
    // Out of range: penalty points only grow, so a run that passed the limit could never end.
    if (std::isnan(sum) || sum > 0)
        return std::numeric_limits<int16_t>::max();
    return std::numeric_limits<int16_t>::min();
}

QString scoreText(int16_t score)
{
    return integerText(score).rightJustified(3, u'0');
}

QString blankControls(QStringView text)
{
    QString out = text.toString();
    for (QChar& ch : out) {
        const QChar::Category category = ch.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            ch = u' ';
    }
    return out;
}

QString ScoreEntry(const QString& scoreText, const QString& name, const QString& street,
                   const QString& town)
{
    // The list shows what the file will hold, so a character the code page lacks is a "?" here too.
    return storedText(QString(scoreText + QStringLiteral("  ") + blankControls(name) + u' '
                              + blankControls(street) + u' ' + blankControls(town)));
}

bool beatsLastEntry(const QString& scoreText, const QString& lastEntry)
{
    return QString::compare(scoreText, lastEntry.left(3), Qt::CaseSensitive) < 0;
}

}  // namespace korvalo
