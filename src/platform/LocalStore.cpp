#include "LocalStore.h"

#include "Logging.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <memory>

namespace platform {

namespace {

constexpr int kFormat = 1;
constexpr qsizetype kMaxPlainName = 64;

// The process-wide stores. Destroyed at process end, when each store writes what is still pending.
struct Registry {
    std::map<QString, std::unique_ptr<LocalStore>> stores;
    bool hooked = false;
};

Registry& registry() {
    static Registry r;
    return r;
}

bool isPlainName(const QString& name) {
    if (name.isEmpty() || name.size() > kMaxPlainName) return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '-' || u == '_';
        if (!ok) return false;
    }
    return true;
}

} // namespace

LocalStore& LocalStore::getLocal(const QString& name) {
    Registry& r = registry();
    auto it = r.stores.find(name);
    if (it == r.stores.end()) it = r.stores.emplace(name, std::make_unique<LocalStore>(name)).first;
    if (!r.hooked && QCoreApplication::instance()) {
        r.hooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { flushAll(); });
        // Also when the application object goes away without its event loop having run.
        qAddPostRoutine([] { flushAll(); });
    }
    return *it->second;
}

void LocalStore::flushAll() {
    for (auto& [name, store] : registry().stores)
        if (store->isDirty()) store->flush();
}

LocalStore::LocalStore(const QString& name, const QString& directory, QObject* parent)
    : QObject(parent), name_(name) {
    const QString dir = directory.isEmpty() ? dataDirectory() : directory;
    filePath_ = QDir(dir).filePath(fileNameFor(name));
    load();
}

LocalStore::~LocalStore() {
    if (dirty_) flush();
}

QString LocalStore::dataDirectory() {
    const QString configured = Settings::instance().dataDir();
    if (!configured.isEmpty()) return configured;
    QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (location.isEmpty()) location = QDir::home().filePath(QStringLiteral(".parlivo"));
    return location;
}

QString LocalStore::fileNameFor(const QString& storeName) {
    if (isPlainName(storeName)) return storeName + QStringLiteral(".json");
    // Two dots: never the same as a plain name's file.
    const QByteArray hash = QCryptographicHash::hash(storeName.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hash) + QStringLiteral(".h.json");
}

QStringList LocalStore::keys() const {
    QStringList out;
    for (const auto& [key, value] : records_)
        out << key;
    return out;
}

QVariantMap& LocalStore::record(const QString& key) {
    // The caller may change the record through the reference, so count it as changed.
    dirty_ = true;
    return records_[key];
}

QVariantMap LocalStore::recordValue(const QString& key) const {
    const auto it = records_.find(key);
    return it == records_.end() ? QVariantMap() : it->second;
}

void LocalStore::setRecord(const QString& key, const QVariantMap& value) {
    records_[key] = value;
    dirty_ = true;
}

bool LocalStore::remove(const QString& key) {
    if (records_.erase(key) == 0) return false;
    dirty_ = true;
    return true;
}

std::optional<LocalStore::Records> LocalStore::parse(const QByteArray& bytes) {
    if (bytes.size() > kMaxDocumentBytes) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.value(QLatin1String("format")).toInt(-1) != kFormat) return std::nullopt;
    const QJsonValue recordsValue = root.value(QLatin1String("records"));
    if (!recordsValue.isObject()) return std::nullopt;
    const QJsonObject recordsObject = recordsValue.toObject();
    Records out;
    for (auto it = recordsObject.begin(); it != recordsObject.end(); ++it) {
        if (!it.value().isObject()) return std::nullopt;
        out.emplace(it.key(), it.value().toObject().toVariantMap());
    }
    return out;
}

QByteArray LocalStore::serialize(const Records& records) {
    QJsonObject recordsObject;
    for (const auto& [key, value] : records)
        recordsObject.insert(key, QJsonObject::fromVariantMap(value));
    QJsonObject root;
    root.insert(QLatin1String("format"), kFormat);
    root.insert(QLatin1String("records"), recordsObject);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void LocalStore::load() {
    QFile file(filePath_);
    if (!file.exists()) return; // a store never written is empty
    std::optional<Records> parsed;
    if (file.size() <= kMaxDocumentBytes && file.open(QIODevice::ReadOnly)) {
        parsed = parse(file.read(kMaxDocumentBytes + 1));
        file.close();
    } else if (file.size() <= kMaxDocumentBytes) {
        // Unreadable but present: leave it where it is, start empty and let a flush try to replace it.
        qCWarning(lcStore) << "store" << name_ << "cannot be read:" << file.errorString();
        return;
    }
    if (parsed) {
        records_ = std::move(*parsed);
        return;
    }
    // Keep the damaged document for inspection and start afresh rather than fail the application.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString aside = filePath_ + QStringLiteral(".corrupt-") + stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = filePath_ + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(filePath_, aside))
        qCWarning(lcStore) << "store" << name_ << "was not readable and was moved to" << aside;
    else
        qCWarning(lcStore) << "store" << name_ << "was not readable and could not be moved aside";
}

bool LocalStore::flush() {
    const QFileInfo info(filePath_);
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(lcStore) << "store" << name_ << "cannot create" << info.absolutePath();
        return false;
    }
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcStore) << "store" << name_ << "cannot be written:" << file.errorString();
        return false;
    }
    const QByteArray bytes = serialize(records_);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcStore) << "store" << name_ << "cannot be written:" << file.errorString();
        return false;
    }
    dirty_ = false;
    return true;
}

} // namespace platform
