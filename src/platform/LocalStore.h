#pragma once
// A named, persistent key-value store of the application: records (maps of JSON-representable values:
// flags, numbers, texts, lists and maps) under text keys. Keys are data only: "/d/r" or "../../x" is
// just a key and never becomes part of a path. One JSON document per store name, replaced atomically on
// every flush, so a crash or a kill in the middle of a write leaves the previous complete document.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <map>
#include <optional>

namespace platform {

class LocalStore : public QObject {
    Q_OBJECT
public:
    using Records = std::map<QString, QVariantMap>;

    // The process-wide store named `name`, opened (read from disk) on first use and written at normal
    // exit when changes were left unflushed.
    static LocalStore& getLocal(const QString& name);

    // A store of its own, outside the process-wide set; `directory` empty means dataDirectory().
    explicit LocalStore(const QString& name, const QString& directory = QString(), QObject* parent = nullptr);
    // Writes unflushed changes.
    ~LocalStore() override;

    const QString& name() const { return name_; }
    // Where the document lives.
    const QString& filePath() const { return filePath_; }

    bool contains(const QString& key) const { return records_.count(key) != 0; }
    QStringList keys() const;
    // The record under `key`, created empty when absent (in memory only until the next flush). The
    // reference stays valid until the key is removed or the store destroyed; changes made through it
    // are written by the next flush.
    QVariantMap& record(const QString& key);
    // A copy of the record under `key`, empty when absent; never creates it.
    QVariantMap recordValue(const QString& key) const;
    void setRecord(const QString& key, const QVariantMap& value);
    bool remove(const QString& key);
    const Records& records() const { return records_; }

    // Whether something may have changed since the last successful flush.
    bool isDirty() const { return dirty_; }
    // Writes the whole store now. False (and logged) when the document could not be written; the
    // changes then stay pending for the next flush.
    bool flush();

    // The directory of every store: the PARLIVO_DATA_DIR setting when set, otherwise the platform's
    // application data location.
    static QString dataDirectory();
    // The document's file name for a store name. Names of ASCII letters, digits, "-" and "_" (at most 64)
    // are used as they are; any other name becomes a fixed-length hash, so no name can reach a path.
    static QString fileNameFor(const QString& storeName);

    // Reads a document; nullopt when it is not a store document (bad JSON, wrong shape, too large).
    static std::optional<Records> parse(const QByteArray& bytes);
    static QByteArray serialize(const Records& records);
    // A document larger than this is not read: it is treated as corrupt.
    static constexpr qint64 kMaxDocumentBytes = 16 * 1024 * 1024;

    // Flushes every process-wide store with pending changes (also run when the application quits).
    static void flushAll();

private:
    void load();

    QString name_;
    QString filePath_;
    Records records_;
    bool dirty_ = false;
};

} // namespace platform
