#pragma once
// Accounts made through the sign-up request, kept in a JSON file. Passwords are stored only as salted
// PBKDF2-SHA256 hashes and never leave this class in any form.

#include <QDateTime>
#include <QList>
#include <QString>

namespace service {

struct Account {
    QString email;
    QString firstName;
    QString lastName;
    QDateTime created;
};

class AccountStore {
public:
    static constexpr int kIterations = 100000;

    explicit AccountStore(QString path);

    // Reads the file; a missing file is an empty store. False with a reason when it cannot be read.
    bool load(QString* error = nullptr);

    // Adds an account and writes the file. False with a reason for the user (e-mail in use, ...).
    bool create(const QString& firstName, const QString& lastName, const QString& email,
                const QString& password, QString* reason);
    bool verify(const QString& email, const QString& password) const;
    QList<Account> accounts() const;

private:
    struct Stored {
        Account account;
        QByteArray salt;
        QByteArray hash;
        int iterations = kIterations;
    };
    bool save(QString* error) const;
    static QByteArray derive(const QString& password, const QByteArray& salt, int iterations);

    QString path_;
    QList<Stored> stored_;
};

} // namespace service
