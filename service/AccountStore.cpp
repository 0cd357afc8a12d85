#include "AccountStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>

namespace service {

AccountStore::AccountStore(QString path) : path_(std::move(path)) {}

QByteArray AccountStore::derive(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              32);
}

bool AccountStore::load(QString* error) {
    stored_.clear();
    QFile f(path_);
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path_, f.errorString());
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isArray()) {
        if (error) *error = QStringLiteral("%1 is not a JSON list of accounts").arg(path_);
        return false;
    }
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        Stored s;
        s.account.email = o.value(QStringLiteral("email")).toString();
        s.account.firstName = o.value(QStringLiteral("firstName")).toString();
        s.account.lastName = o.value(QStringLiteral("lastName")).toString();
        s.account.created = QDateTime::fromString(o.value(QStringLiteral("created")).toString(), Qt::ISODate);
        s.salt = QByteArray::fromHex(o.value(QStringLiteral("salt")).toString().toLatin1());
        s.hash = QByteArray::fromHex(o.value(QStringLiteral("hash")).toString().toLatin1());
        s.iterations = o.value(QStringLiteral("iterations")).toInt(kIterations);
        if (s.account.email.isEmpty() || s.salt.isEmpty() || s.hash.isEmpty()) continue;
        stored_ << s;
    }
    return true;
}

bool AccountStore::save(QString* error) const {
    QJsonArray list;
    for (const Stored& s : stored_) {
        list.append(QJsonObject{{QStringLiteral("email"), s.account.email},
                                {QStringLiteral("firstName"), s.account.firstName},
                                {QStringLiteral("lastName"), s.account.lastName},
                                {QStringLiteral("created"), s.account.created.toString(Qt::ISODate)},
                                {QStringLiteral("salt"), QString::fromLatin1(s.salt.toHex())},
                                {QStringLiteral("hash"), QString::fromLatin1(s.hash.toHex())},
                                {QStringLiteral("iterations"), s.iterations}});
    }
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QJsonDocument(list).toJson());
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

bool AccountStore::create(const QString& firstName, const QString& lastName, const QString& email,
                          const QString& password, QString* reason) {
    for (const Stored& s : stored_)
        if (s.account.email.compare(email, Qt::CaseInsensitive) == 0) {
            *reason = QStringLiteral("An account with this e-mail address already exists.");
            return false;
        }
    Stored s;
    s.account = {email, firstName, lastName, QDateTime::currentDateTimeUtc()};
    s.salt.resize(16);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(s.salt.data()), 4);
    s.hash = derive(password, s.salt, s.iterations);
    stored_ << s;
    QString error;
    if (!save(&error)) {
        stored_.removeLast();
        *reason = QStringLiteral("The account could not be stored, please try again later.");
        return false;
    }
    return true;
}

bool AccountStore::verify(const QString& email, const QString& password) const {
    for (const Stored& s : stored_)
        if (s.account.email.compare(email, Qt::CaseInsensitive) == 0) {
            const QByteArray h = derive(password, s.salt, s.iterations);
            // constant-time comparison: the hash length is fixed
            if (h.size() != s.hash.size()) return false;
            unsigned char diff = 0;
            for (qsizetype i = 0; i < h.size(); ++i)
                diff |= uchar(h[i]) ^ uchar(s.hash[i]);
            return diff == 0;
        }
    return false;
}

QList<Account> AccountStore::accounts() const {
    QList<Account> out;
    for (const Stored& s : stored_)
        out << s.account;
    return out;
}

} // namespace service
