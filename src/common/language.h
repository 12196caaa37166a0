#pragma once

#include <QString>

#include <optional>

namespace korvalo {

// The language of the game's own texts. Dutch is the language the texts are written in, so it
// needs no catalogue; English comes from the catalogue built from i18n/korvalo_en.ts.
enum class Language { Dutch, English };

// "nl" or "en" (any case); nothing for any other text.
std::optional<Language> languageFromCode(const QString& code);
QString languageCode(Language language);

// Installs the game's own texts in the language (the embedded catalogue; Dutch needs none) on
// the running application. Call once, after the application object is made and before any
// window is. Returns what went wrong, empty when all is well.
QString installGameTexts(Language language);

// Installs Qt's own texts (the context menu of a text box, the buttons Qt names) in the
// language, from the catalogue the system's Qt keeps in folder (none: QLibraryInfo's translations
// folder). Returns what went wrong, empty when all is well: without the catalogue Qt's texts stay
// English.
QString installQtTexts(Language language, QString folder = {});

}  // namespace korvalo
