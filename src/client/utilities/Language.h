#pragma once
// The language of every text the user reads. The English texts in the code are the source texts; another
// language comes from its compiled translation in the resources (:/i18n/parlivo_<code>.qm), and the
// figures that texts mark with %L are written as that language writes them (the default QLocale). The
// translation is installed before the screens are made: a screen made earlier keeps the texts it has.

#include <QLocale>
#include <QString>

class Language {
public:
    Language() = delete;

    // Where the compiled translations live.
    static constexpr QLatin1String RESOURCE_DIR{":/i18n"};

    // Installs the texts of `code` ("de", "de_DE", "en"); empty: those of the system's locale (LANG,
    // LC_ALL, LC_MESSAGES). A language that is not known or has no translation leaves the texts in
    // English and logs why. Returns the language the texts are now in ("de", or "en").
    static QString use(const QString& code);
    // The language the texts are in now ("en" until use() installs another).
    static QString current();
    // Whether a translation is compiled in for `locale`'s language.
    static bool hasTranslation(const QLocale& locale);
};
