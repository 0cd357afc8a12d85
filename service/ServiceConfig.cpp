#include "ServiceConfig.h"

#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace service {

namespace {

class Reader {
public:
    Reader(QStringList* errors, QString baseDir) : errors_(errors), baseDir_(std::move(baseDir)) {}

    void error(const QString& path, const QString& what) {
        errors_->append(path + QStringLiteral(": ") + what);
    }
    bool ok() const { return errors_->isEmpty(); }

    QString string(const QJsonObject& o, const QString& key, const QString& path, const QString& def = {}) {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull()) return def;
        if (!v.isString()) {
            error(path + '.' + key, QStringLiteral("must be a text"));
            return def;
        }
        return v.toString();
    }
    QString file(const QJsonObject& o, const QString& key, const QString& path) {
        const QString name = string(o, key, path);
        if (name.isEmpty()) return {};
        const QString full = QDir(baseDir_).absoluteFilePath(name);
        if (!QFileInfo::exists(full))
            error(path + '.' + key, QStringLiteral("file \"%1\" does not exist").arg(full));
        return full;
    }
    int integer(const QJsonObject& o, const QString& key, const QString& path, int def, int min, int max) {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull()) return def;
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || d != std::floor(d) || d < min || d > max) {
            error(path + '.' + key, QStringLiteral("must be a whole number from %1 to %2").arg(min).arg(max));
            return def;
        }
        return int(d);
    }
    bool boolean(const QJsonObject& o, const QString& key, const QString& path, bool def) {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull()) return def;
        if (!v.isBool()) {
            error(path + '.' + key, QStringLiteral("must be true or false"));
            return def;
        }
        return v.toBool();
    }
    QHostAddress address(const QJsonObject& o, const QString& key, const QString& path,
                         const QHostAddress& def) {
        const QString text = string(o, key, path);
        if (text.isEmpty()) return def;
        QHostAddress a;
        if (!a.setAddress(text))
            error(path + '.' + key, QStringLiteral("\"%1\" is not an IP address").arg(text));
        return a;
    }
    TlsFiles tls(const QJsonObject& o, const QString& key, const QString& path) {
        TlsFiles t;
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull()) return t;
        if (!v.isObject()) {
            error(path + '.' + key, QStringLiteral("must be an object with certificate and key"));
            return t;
        }
        const QJsonObject to = v.toObject();
        t.certificate = file(to, QStringLiteral("certificate"), path + '.' + key);
        t.key = file(to, QStringLiteral("key"), path + '.' + key);
        if (t.certificate.isEmpty() != t.key.isEmpty())
            error(path + '.' + key, QStringLiteral("needs both certificate and key"));
        return t;
    }
    QString baseDir() const { return baseDir_; }

private:
    QStringList* errors_;
    QString baseDir_;
};

QString settingText(const QJsonValue& v) {
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

} // namespace

std::optional<ServiceConfig> ServiceConfig::parse(const QByteArray& json, const QString& baseDir,
                                                  QStringList* errors) {
    QStringList localErrors;
    if (!errors) errors = &localErrors;
    errors->clear();
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        errors->append(
            QStringLiteral("config: not valid JSON at offset %1: %2").arg(pe.offset).arg(pe.errorString()));
        return std::nullopt;
    }
    if (!doc.isObject()) {
        errors->append(QStringLiteral("config: the top level must be an object"));
        return std::nullopt;
    }
    Reader r(errors, baseDir);
    const QJsonObject root = doc.object();
    ServiceConfig c;

    const QJsonObject media = root.value(QStringLiteral("media")).toObject();
    c.mediaAddress = r.address(media, QStringLiteral("address"), QStringLiteral("media"), c.mediaAddress);
    c.mediaHostName =
        r.string(media, QStringLiteral("hostName"), QStringLiteral("media"), c.mediaAddress.toString());
    c.rtmpPort = r.integer(media, QStringLiteral("rtmpPort"), QStringLiteral("media"), 0, -1, 65535);
    c.rtmpsPort = r.integer(media, QStringLiteral("rtmpsPort"), QStringLiteral("media"), -1, -1, 65535);
    c.rtmptPort = r.integer(media, QStringLiteral("rtmptPort"), QStringLiteral("media"), 0, -1, 65535);
    c.mediaTls = r.tls(media, QStringLiteral("tls"), QStringLiteral("media"));
    if (c.rtmpsPort >= 0 && !c.mediaTls.isSet())
        r.error(QStringLiteral("media.rtmpsPort"),
                QStringLiteral("needs media.tls with certificate and key"));
    c.pingIntervalMs = r.integer(media, QStringLiteral("pingIntervalMs"), QStringLiteral("media"), 10000, 100,
                                 std::numeric_limits<int>::max());
    if (c.pingIntervalMs >= kClientLossSilenceMs)
        r.error(QStringLiteral("media.pingIntervalMs"),
                QStringLiteral("must be below %1: clients count %1 ms without a ping as a lost connection")
                    .arg(kClientLossSilenceMs));
    c.bandwidthKbps =
        r.integer(media, QStringLiteral("bandwidthKbps"), QStringLiteral("media"), 5000, 1, 10000000);
    c.memoryBudgetMB =
        r.integer(media, QStringLiteral("memoryBudgetMB"), QStringLiteral("media"), 256, 1, 1024 * 1024);
    c.maxPendingPerAddress =
        r.integer(media, QStringLiteral("maxPendingPerAddress"), QStringLiteral("media"), 32, 1, 100000);
    c.maxTunnelSessionsPerAddress = r.integer(media, QStringLiteral("maxTunnelSessionsPerAddress"),
                                              QStringLiteral("media"), 32, 1, 100000);
    c.chatHistorySize =
        r.integer(media, QStringLiteral("chatHistorySize"), QStringLiteral("media"), 200, 0, 100000);
    c.chatMaxCharacters =
        r.integer(media, QStringLiteral("chatMaxCharacters"), QStringLiteral("media"), 500, 1, 100000);
    c.chatPerMinute =
        r.integer(media, QStringLiteral("chatPerMinute"), QStringLiteral("media"), 60, 1, 1000000);
    c.chatBurst = r.integer(media, QStringLiteral("chatBurst"), QStringLiteral("media"), 10, 1, 100000);

    const QJsonObject web = root.value(QStringLiteral("web")).toObject();
    c.webAddress = r.address(web, QStringLiteral("address"), QStringLiteral("web"), c.webAddress);
    c.webPort = r.integer(web, QStringLiteral("port"), QStringLiteral("web"), 0, -1, 65535);
    c.webTls = r.tls(web, QStringLiteral("tls"), QStringLiteral("web"));
    c.accountsFile =
        r.string(web, QStringLiteral("accountsFile"), QStringLiteral("web"), QStringLiteral("accounts.json"));
    c.accountsFile = QDir(baseDir).absoluteFilePath(c.accountsFile);
    c.webLogSize = r.integer(web, QStringLiteral("logSize"), QStringLiteral("web"), 1000, 1, 1000000);

    const QJsonObject admin = root.value(QStringLiteral("admin")).toObject();
    c.adminAddress = r.address(admin, QStringLiteral("address"), QStringLiteral("admin"), c.adminAddress);
    c.adminPort = r.integer(admin, QStringLiteral("port"), QStringLiteral("admin"), 0, -1, 65535);
    c.adminToken = qEnvironmentVariable("PARLIVO_ADMIN_TOKEN",
                                        r.string(admin, QStringLiteral("token"), QStringLiteral("admin")));
    if (c.adminPort >= 0 && c.adminToken.size() < 16)
        r.error(QStringLiteral("admin.token"),
                QStringLiteral("needs at least 16 characters (or set PARLIVO_ADMIN_TOKEN)"));

    const QJsonObject phone = root.value(QStringLiteral("phone")).toObject();
    c.phoneDirectory =
        r.string(phone, QStringLiteral("directory"), QStringLiteral("phone"), c.phoneDirectory);
    c.phoneAudioFlv = r.file(phone, QStringLiteral("audioFlv"), QStringLiteral("phone"));
    c.phoneMeeting = r.string(phone, QStringLiteral("meeting"), QStringLiteral("phone"));
    c.maxPhoneCalls = r.integer(phone, QStringLiteral("maxCalls"), QStringLiteral("phone"), 100, 1, 100000);
    if (!c.phoneDirectory.startsWith('/') || c.phoneDirectory.size() < 2 ||
        c.phoneDirectory.contains(QLatin1String("//")))
        r.error(QStringLiteral("phone.directory"),
                QStringLiteral("must be an application path such as \"/phone\""));

    const QJsonValue meetingsValue = root.value(QStringLiteral("meetings"));
    if (!meetingsValue.isArray() || meetingsValue.toArray().isEmpty())
        r.error(QStringLiteral("meetings"), QStringLiteral("must be a non-empty list"));
    QSet<QString> lookupIds, directories;
    const QJsonArray meetings = meetingsValue.toArray();
    for (int i = 0; i < meetings.size(); ++i) {
        const QString path = QStringLiteral("meetings[%1]").arg(i);
        if (!meetings.at(i).isObject()) {
            r.error(path, QStringLiteral("must be an object"));
            continue;
        }
        const QJsonObject m = meetings.at(i).toObject();
        MeetingConfig mc;
        mc.directory = r.string(m, QStringLiteral("directory"), path);
        if (!mc.directory.startsWith('/') || mc.directory.size() < 2 ||
            mc.directory.contains(QLatin1String("//")))
            r.error(path + QStringLiteral(".directory"),
                    QStringLiteral("must be an application path such as \"/demo/room\""));
        else if (mc.directory == c.phoneDirectory)
            r.error(path + QStringLiteral(".directory"), QStringLiteral("is the phone application's path"));
        else if (directories.contains(mc.directory))
            r.error(path + QStringLiteral(".directory"),
                    QStringLiteral("\"%1\" is used twice").arg(mc.directory));
        directories.insert(mc.directory);
        mc.name = r.string(m, QStringLiteral("name"), path, mc.directory);

        mc.grantPresenter = r.boolean(m, QStringLiteral("grantPresenter"), path, false);
        const QJsonValue lookups = m.value(QStringLiteral("lookups"));
        if (!lookups.isArray() || lookups.toArray().isEmpty())
            r.error(path + QStringLiteral(".lookups"),
                    QStringLiteral("must be a non-empty list of {id, role}"));
        const QJsonArray la = lookups.toArray();
        for (int j = 0; j < la.size(); ++j) {
            const QString lp = path + QStringLiteral(".lookups[%1]").arg(j);
            const QJsonObject lo = la.at(j).toObject();
            Lookup l{r.string(lo, QStringLiteral("id"), lp),
                     r.string(lo, QStringLiteral("role"), lp, QStringLiteral("participant"))};
            if (l.id.isEmpty())
                r.error(lp + QStringLiteral(".id"), QStringLiteral("is missing"));
            else if (lookupIds.contains(l.id))
                r.error(lp + QStringLiteral(".id"), QStringLiteral("\"%1\" is used twice").arg(l.id));
            lookupIds.insert(l.id);
            if (l.role != QLatin1String("participant") && l.role != QLatin1String("host") &&
                l.role != QLatin1String("presenter"))
                r.error(lp + QStringLiteral(".role"),
                        QStringLiteral("must be participant, host or presenter"));
            else if (l.role == QLatin1String("presenter") && !mc.grantPresenter)
                r.error(lp + QStringLiteral(".role"),
                        QStringLiteral("hands out the presenter role, which this meeting does not grant "
                                       "(set \"grantPresenter\": true)"));
            mc.lookups << l;
        }

        const QJsonValue settings = m.value(QStringLiteral("settings"));
        if (!settings.isUndefined() && !settings.isObject())
            r.error(path + QStringLiteral(".settings"),
                    QStringLiteral("must be an object of parameter values"));
        const QJsonObject so = settings.toObject();
        for (auto it = so.begin(); it != so.end(); ++it) {
            if (it.value().isObject() || it.value().isArray())
                r.error(path + QStringLiteral(".settings.") + it.key(),
                        QStringLiteral("must be a text, number or flag"));
            else
                mc.settings.insert(it.key(), settingText(it.value()));
        }
        mc.userPin = r.string(m, QStringLiteral("userPin"), path);
        mc.moderatorPin = r.string(m, QStringLiteral("moderatorPin"), path);
        if (mc.moderatorPin.isEmpty())
            r.error(path + QStringLiteral(".moderatorPin"),
                    QStringLiteral("is required: the host role is granted by it"));
        mc.capacity = r.integer(m, QStringLiteral("capacity"), path, 100, 1, 100000);
        const QJsonObject presenter = m.value(QStringLiteral("presenter")).toObject();
        mc.presenterFlv = r.file(presenter, QStringLiteral("flv"), path + QStringLiteral(".presenter"));
        mc.presenterAutoStart =
            r.boolean(presenter, QStringLiteral("autoStart"), path + QStringLiteral(".presenter"), false);
        mc.screenWidth = r.integer(presenter, QStringLiteral("width"), path + QStringLiteral(".presenter"),
                                   1280, 1, 16384);
        mc.screenHeight = r.integer(presenter, QStringLiteral("height"), path + QStringLiteral(".presenter"),
                                    800, 1, 16384);
        mc.audioFlv = r.file(m.value(QStringLiteral("audio")).toObject(), QStringLiteral("flv"),
                             path + QStringLiteral(".audio"));
        mc.sendParticipantListCalls = r.boolean(m, QStringLiteral("participantListCalls"), path, false);
        mc.pointerIntervalMs = r.integer(presenter, QStringLiteral("pointerIntervalMs"),
                                         path + QStringLiteral(".presenter"), 200, 0, 60000);
        c.meetings << mc;
    }
    if (c.phoneAudioFlv.isEmpty() && !c.meetings.isEmpty()) c.phoneAudioFlv = c.meetings.first().audioFlv;
    if (!c.phoneMeeting.isEmpty() && !directories.contains(c.phoneMeeting))
        r.error(QStringLiteral("phone.meeting"),
                QStringLiteral("\"%1\" is not the directory of a meeting").arg(c.phoneMeeting));
    for (const MeetingConfig& m : c.meetings)
        if (m.directory.startsWith(c.phoneDirectory + QLatin1Char('/')))
            r.error(QStringLiteral("meetings"),
                    QStringLiteral("\"%1\" lies under the phone application's path").arg(m.directory));
    if (!r.ok()) return std::nullopt;
    return c;
}

std::optional<ServiceConfig> ServiceConfig::load(const QString& path, QStringList* errors) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (errors) *errors = {QStringLiteral("config: cannot read \"%1\": %2").arg(path, f.errorString())};
        return std::nullopt;
    }
    return parse(f.readAll(), QFileInfo(path).absolutePath(), errors);
}

const MeetingConfig* ServiceConfig::meetingByLookup(const QString& id, QString* role) const {
    for (const MeetingConfig& m : meetings)
        for (const Lookup& l : m.lookups)
            if (l.id == id) {
                if (role) *role = l.role;
                return &m;
            }
    return nullptr;
}

const MeetingConfig* ServiceConfig::meetingByDirectory(const QString& directory) const {
    for (const MeetingConfig& m : meetings)
        if (m.directory == directory) return &m;
    return nullptr;
}

} // namespace service
