#pragma once
// The base of the system's errors: a message text and a whole-number error id (0 unless given).

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <exception>

class Exception : public std::exception {
public:
    // `message` is any value; its text form is the message (none gives the empty text).
    explicit Exception(const QVariant& message = QVariant(), int id = 0);
    ~Exception() override;

    const QString& message() const { return message_; }
    int errorID() const { return id_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
    int id_;
};
