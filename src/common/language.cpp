/*
 * Turns the codes "nl" and "en" into a Language and back, and installs translation catalogues on
 * the running application. The game's texts come from the embedded :/i18n folder and Qt's own from
 * a folder on disk, both through one loader. A missing catalogue is not fatal: the caller gets a
 * sentence that says so, and the texts stay in the language they were written in.
 */
#include "common/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace korvalo {

namespace {

// Loads a catalogue and installs it for the application's life; false when it cannot be loaded.
bool installCatalogue(const QString& name, const QString& folder)
{
    // The application is the parent because installTranslator only keeps a pointer: the translator
    // has to outlive this function.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(name, folder) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

}  // namespace

std::optional<Language> languageFromCode(const QString& code)
{
    if (code.compare(QLatin1String("nl"), Qt::CaseInsensitive) == 0)
        return Language::Dutch;
    if (code.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
        return Language::English;
    return std::nullopt;
}

QString languageCode(Language language)
{
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("nl");
}

QString installGameTexts(Language language)
{
    if (language == Language::Dutch)
        return {};
    // English gives "korvalo_en"; QTranslator::load adds ".qm" itself, so the name goes without
    // it.
    const QString name = QStringLiteral("korvalo_") + languageCode(language);
    if (installCatalogue(name, QStringLiteral(":/i18n")))
        return {};
    return QStringLiteral("the game's texts in %1 (%2.qm) are missing from the program; they stay Dutch")
        .arg(languageCode(language), name);
}

QString installQtTexts(Language language, QString folder)
{
    const QString name = QStringLiteral("qtbase_") + languageCode(language);
    if (folder.isEmpty())
        folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt's texts are English to begin with, so only another language is missed.
    if (installCatalogue(name, folder) || language == Language::English)
        return {};
    return QStringLiteral("Qt's own texts in %1 (%2.qm) are not in %3; its menus and buttons stay "
                          "English (Debian package qt6-translations-l10n)")
        .arg(languageCode(language), name, QDir::toNativeSeparators(folder));
}

}  // namespace korvalo
