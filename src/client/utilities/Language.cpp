#include "utilities/Language.h"

#include "utilities/logging/SimpleLogger.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

namespace {

const QLatin1String kEnglish{"en"};

QTranslator*& installed() {
    static QTranslator* translator = nullptr;
    return translator;
}

QString& currentCode() {
    static QString code = kEnglish;
    return code;
}

void removeInstalled() {
    if (QTranslator* t = installed()) {
        QCoreApplication::removeTranslator(t);
        delete t;
        installed() = nullptr;
    }
}

QString fileFor(const QLocale& locale) {
    return QStringLiteral("%1/parlivo_%2.qm")
        .arg(Language::RESOURCE_DIR, QLocale::languageToCode(locale.language()));
}

void log(const QString& line) {
    SimpleLogger::log(QStringLiteral("language: ") + line);
}

} // namespace

bool Language::hasTranslation(const QLocale& locale) {
    return locale.language() != QLocale::C && QFile::exists(fileFor(locale));
}

QString Language::use(const QString& code) {
    removeInstalled();
    currentCode() = kEnglish;
    // figures (%L1) as the English texts have always shown them, whatever the system's locale
    QLocale::setDefault(QLocale::c());
    const QString asked = code.trimmed();
    const QLocale locale = asked.isEmpty() ? QLocale::system() : QLocale(asked);
    const QString origin = asked.isEmpty() ? QStringLiteral("the system's locale %1").arg(locale.name())
                                           : QStringLiteral("\"%1\"").arg(asked);
    // QLocale makes the C locale of a name it does not know
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) {
        if (!asked.isEmpty())
            log(QStringLiteral("%1 is not a known language; texts stay in English").arg(origin));
        return currentCode();
    }
    if (locale.language() == QLocale::English) return currentCode();
    if (!hasTranslation(locale)) {
        log(QStringLiteral("no %1 translation for %2; texts stay in English")
                .arg(QLocale::languageToString(locale.language()), origin));
        return currentCode();
    }
    auto* translator = new QTranslator();
    if (!translator->load(fileFor(locale)) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        log(QStringLiteral("the %1 translation could not be loaded; texts stay in English")
                .arg(QLocale::languageToString(locale.language())));
        return currentCode();
    }
    installed() = translator;
    currentCode() = QLocale::languageToCode(locale.language());
    // figures as the language writes them (5,0 s)
    QLocale::setDefault(locale);
    log(QStringLiteral("texts in %1 (from %2)").arg(QLocale::languageToString(locale.language()), origin));
    return currentCode();
}

QString Language::current() {
    return currentCode();
}
