#pragma once
// The values that name the service's own machines, plus the extra CA certificates to trust and the data
// directory. Defaults live under the reserved domain parlivo.example. Each value may be overridden, in
// rising precedence, by a JSON config file (--config or PARLIVO_CONFIG), an environment variable and a
// command-line option.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace platform {

class Settings {
public:
    enum Key : int {
        WebApiUrl,           // base of the web API requests
        WebSiteUrl,          // the service's web site (privacy policy, the site named after sign-up)
        HomePageUrl,         // the service's home page (default redirects)
        HelpPageUrl,         // the service's help page
        LogSiteUrl,          // primary web log site, chosen when screenShareUrl names the service's domain
        LogSiteSecondaryUrl, // the sibling service's web log site, chosen otherwise
        ServiceDomainText,   // the text in screenShareUrl that identifies the service's own domain
        MediaDomain,         // host name of the service's media domain
        VoipServerUrl,       // default address of the VoIP media server
        MakerHomePageUrl,    // the maker's home page (default screen-sharing launch address)
        CaFile,              // PEM file of extra CA certificates to trust; empty for none
        DataDir,             // directory of the local stores; empty for the platform's location
        Language,            // language of the texts ("de"); empty for the system's locale
        KeyCount
    };

    struct Descriptor {
        Key key;
        const char* configKey; // key in the JSON config file
        const char* envName;   // environment variable
        const char* option;    // command-line option, without the leading "--"
        const char* defaultValue;
        enum Kind { HttpUrl, RtmpUrl, HostName, Text, Path } kind;
    };
    static const Descriptor& descriptor(Key key);

    // The process-wide settings. On first use they are resolved from defaults, the config file named by
    // PARLIVO_CONFIG and the environment; loadFromApplication() adds the command line.
    static Settings& instance();

    // Settings with the defaults only.
    Settings();

    // Resolves every value from scratch: defaults < config file < environment < command line.
    // `arguments` starts with the program name, as QCoreApplication::arguments() does. Options are
    // "--name value" or "--name=value"; everything else is kept as positionalArguments(). Values that
    // are malformed (an address with the wrong scheme, an unreadable config file) are refused with a
    // message in errors() and the lower layer's value stays. False when there was any error.
    bool load(const QStringList& arguments, const QProcessEnvironment& environment);
    // load() with QCoreApplication::arguments() and the process environment.
    bool loadFromApplication();

    QString value(Key key) const { return values_[key]; }
    // Sets one value directly (tests, and tools that take the value in their own way). Unchecked.
    void setValue(Key key, const QString& value) { values_[key] = value; }
    // Back to the defaults, with no errors and no positional arguments.
    void resetToDefaults();

    QString webApiUrl() const { return value(WebApiUrl); }
    QString webSiteUrl() const { return value(WebSiteUrl); }
    QString homePageUrl() const { return value(HomePageUrl); }
    QString helpPageUrl() const { return value(HelpPageUrl); }
    QString logSiteUrl() const { return value(LogSiteUrl); }
    QString logSiteSecondaryUrl() const { return value(LogSiteSecondaryUrl); }
    QString serviceDomainText() const { return value(ServiceDomainText); }
    QString mediaDomain() const { return value(MediaDomain); }
    QString voipServerUrl() const { return value(VoipServerUrl); }
    QString makerHomePageUrl() const { return value(MakerHomePageUrl); }
    QString caFile() const { return value(CaFile); }
    QString dataDir() const { return value(DataDir); }
    QString language() const { return value(Language); }

    // The command-line arguments that were not settings options (the program name excluded).
    const QStringList& positionalArguments() const { return positional_; }
    const QStringList& errors() const { return errors_; }

private:
    bool accept(Key key, const QString& value, const QString& origin);
    void applyConfigFile(const QString& path);

    std::array<QString, KeyCount> values_;
    QStringList positional_;
    QStringList errors_;
};

} // namespace platform
