#include "web/page_language.h"

#include <QByteArray>
#include <QList>

namespace korvalo {

namespace {

// The weight of one item's parameters ("q=0.8"); 1 without one, -1 for one that makes no sense.
double weight(const QList<QByteArray>& parameters)
{
    for (const QByteArray& parameter : parameters) {
        const QByteArray p = parameter.trimmed();
        if (!p.startsWith("q=") && !p.startsWith("Q="))
            continue;
        bool number = false;
        const double q = p.mid(2).toDouble(&number);
        return number && q >= 0 && q <= 1 ? q : -1;
    }
    return 1;
}

}  // namespace

PageLanguage pageLanguage(QByteArrayView acceptLanguage)
{
    double best = 0;
    PageLanguage chosen = PageLanguage::Dutch;
    for (const QByteArray& item : acceptLanguage.toByteArray().split(',')) {
        QList<QByteArray> parts = item.split(';');
        const QByteArray tag = parts.takeFirst().trimmed().toLower();
        const QByteArray language = tag.left(tag.indexOf('-') < 0 ? tag.size() : tag.indexOf('-'));
        if (language != "nl" && language != "en")
            continue;
        const double q = weight(parts);
        if (q > best) {
            best = q;
            chosen = language == "en" ? PageLanguage::English : PageLanguage::Dutch;
        }
    }
    return chosen;
}

}  // namespace korvalo
