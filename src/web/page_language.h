#pragma once

#include <QByteArrayView>

namespace korvalo {

enum class PageLanguage { Dutch, English };

// The browser's choice between the page's two languages by its Accept-Language header: the one it
// weighs higher (q), the first named on a tie; Dutch when it names neither (or refuses both, q=0).
// Regions count as their language: "en-GB" is English, "nl-BE" Dutch.
PageLanguage pageLanguage(QByteArrayView acceptLanguage);

}  // namespace korvalo
