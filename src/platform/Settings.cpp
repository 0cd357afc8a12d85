#include "Settings.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace platform {

namespace {

using D = Settings::Descriptor;

// clang-format off
const std::array<D, Settings::KeyCount> kDescriptors{{
    {Settings::WebApiUrl,           "webApiUrl",           "PARLIVO_WEB_API_URL",           "web-api-url",
     "https://api.parlivo.example",                   D::HttpUrl},
    {Settings::WebSiteUrl,          "webSiteUrl",          "PARLIVO_WEB_SITE_URL",          "web-site-url",
     "https://www.parlivo.example",                   D::HttpUrl},
    {Settings::HomePageUrl,         "homePageUrl",         "PARLIVO_HOME_PAGE_URL",         "home-page-url",
     "https://www.parlivo.example/",                  D::HttpUrl},
    {Settings::HelpPageUrl,         "helpPageUrl",         "PARLIVO_HELP_PAGE_URL",         "help-page-url",
     "https://www.parlivo.example/meeting/help/",     D::HttpUrl},
    {Settings::LogSiteUrl,          "logSiteUrl",          "PARLIVO_LOG_SITE_URL",          "log-site-url",
     "https://log.parlivo.example",                   D::HttpUrl},
    {Settings::LogSiteSecondaryUrl, "logSiteSecondaryUrl", "PARLIVO_LOG_SITE_SECONDARY_URL", "log-site-secondary-url",
     "https://log.partner.parlivo.example",           D::HttpUrl},
    {Settings::ServiceDomainText,   "serviceDomainText",   "PARLIVO_SERVICE_DOMAIN_TEXT",   "service-domain-text",
     "parlivo.example",                               D::Text},
    {Settings::MediaDomain,         "mediaDomain",         "PARLIVO_MEDIA_DOMAIN",          "media-domain",
     "media.parlivo.example",                         D::HostName},
    {Settings::VoipServerUrl,       "voipServerUrl",       "PARLIVO_VOIP_SERVER_URL",       "voip-server-url",
     "rtmp://voip.parlivo.example/phone",             D::RtmpUrl},
    {Settings::MakerHomePageUrl,    "makerHomePageUrl",    "PARLIVO_MAKER_HOME_PAGE_URL",   "maker-home-page-url",
     "https://maker.parlivo.example/",                D::HttpUrl},
    {Settings::CaFile,              "caFile",              "PARLIVO_CA_FILE",               "ca-file",
     "",                                              D::Path},
    {Settings::DataDir,             "dataDir",             "PARLIVO_DATA_DIR",              "data-dir",
     "",                                              D::Path},
    {Settings::Language,            "language",            "PARLIVO_LANG",                  "lang",
     "",                                              D::Text},
}};
// clang-format on

const QString kConfigOption = QStringLiteral("config");
const char* const kConfigEnv = "PARLIVO_CONFIG";

QString checkValue(D::Kind kind, const QString& value) {
    switch (kind) {
    case D::HttpUrl:
    case D::RtmpUrl: {
        const QUrl url(value, QUrl::StrictMode);
        const QString scheme = url.scheme();
        const bool schemeOk = kind == D::HttpUrl
                                  ? (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
                                  : scheme.startsWith(QLatin1String("rtmp"));
        if (!url.isValid() || !schemeOk || url.host().isEmpty())
            return kind == D::HttpUrl ? QStringLiteral("needs an absolute http or https address")
                                      : QStringLiteral("needs an absolute rtmp address");
        return {};
    }
    case D::HostName: {
        const QUrl probe(QStringLiteral("https://") + value, QUrl::StrictMode);
        if (value.isEmpty() || !probe.isValid() || probe.host() != value.toLower())
            return QStringLiteral("needs a host name");
        return {};
    }
    case D::Text:
        return value.isEmpty() ? QStringLiteral("must not be empty") : QString();
    case D::Path:
        return {};
    }
    return {};
}

} // namespace

const Settings::Descriptor& Settings::descriptor(Key key) {
    return kDescriptors.at(size_t(key));
}

Settings& Settings::instance() {
    static Settings settings = [] {
        Settings s;
        s.load(QStringList(), QProcessEnvironment::systemEnvironment());
        return s;
    }();
    return settings;
}

Settings::Settings() {
    resetToDefaults();
}

void Settings::resetToDefaults() {
    for (const D& d : kDescriptors)
        values_[d.key] = QString::fromUtf8(d.defaultValue);
    positional_.clear();
    errors_.clear();
}

bool Settings::accept(Key key, const QString& value, const QString& origin) {
    const D& d = descriptor(key);
    const QString problem = checkValue(d.kind, value);
    if (!problem.isEmpty()) {
        errors_ << QStringLiteral("%1: %2 %3; keeping %4")
                       .arg(origin, QLatin1String(d.configKey), problem, values_[key]);
        return false;
    }
    values_[key] = value;
    return true;
}

void Settings::applyConfigFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errors_ << QStringLiteral("config file %1: %2").arg(path, file.errorString());
        return;
    }
    // A settings file is a handful of lines; anything far larger is not one.
    const QByteArray bytes = file.read(1024 * 1024 + 1);
    if (bytes.size() > 1024 * 1024) {
        errors_ << QStringLiteral("config file %1: too large").arg(path);
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        errors_ << QStringLiteral("config file %1: not JSON (%2)").arg(path, parseError.errorString());
        return;
    }
    if (!doc.isObject()) {
        errors_ << QStringLiteral("config file %1: not a JSON object").arg(path);
        return;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const D* match = nullptr;
        for (const D& d : kDescriptors)
            if (it.key() == QLatin1String(d.configKey)) match = &d;
        if (!match) {
            errors_ << QStringLiteral("config file %1: unknown key %2").arg(path, it.key());
            continue;
        }
        if (!it.value().isString()) {
            errors_ << QStringLiteral("config file %1: %2 must be a text").arg(path, it.key());
            continue;
        }
        accept(match->key, it.value().toString(), QStringLiteral("config file ") + path);
    }
}

bool Settings::load(const QStringList& arguments, const QProcessEnvironment& environment) {
    resetToDefaults();

    // Split the command line first: it may name the config file.
    std::array<std::optional<QString>, KeyCount> fromCommandLine;
    std::optional<QString> configPath;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            positional_ << arg;
            continue;
        }
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = arg.mid(2, eq < 0 ? -1 : eq - 2);
        std::optional<int> key;
        for (const D& d : kDescriptors)
            if (name == QLatin1String(d.option)) key = d.key;
        if (!key && name != kConfigOption) {
            positional_ << arg; // not ours: left for the application
            continue;
        }
        QString value;
        if (eq >= 0) {
            value = arg.mid(eq + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            errors_ << QStringLiteral("option --%1 needs a value").arg(name);
            continue;
        }
        if (key)
            fromCommandLine[size_t(*key)] = value;
        else
            configPath = value;
    }
    if (!configPath && environment.contains(QLatin1String(kConfigEnv)))
        configPath = environment.value(QLatin1String(kConfigEnv));

    if (configPath && !configPath->isEmpty()) applyConfigFile(*configPath);
    for (const D& d : kDescriptors) {
        const QString env = QLatin1String(d.envName);
        if (environment.contains(env))
            accept(d.key, environment.value(env), QStringLiteral("environment ") + env);
    }
    for (const D& d : kDescriptors)
        if (fromCommandLine[size_t(d.key)])
            accept(d.key, *fromCommandLine[size_t(d.key)],
                   QStringLiteral("option --") + QLatin1String(d.option));

    for (const QString& e : std::as_const(errors_))
        qCWarning(lcPlatform).noquote() << "settings:" << e;
    return errors_.isEmpty();
}

bool Settings::loadFromApplication() {
    return load(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment());
}

} // namespace platform
