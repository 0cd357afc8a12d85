#include "Tls.h"

#include "Logging.h"
#include "Settings.h"

#include <QFile>
#include <QSslCertificate>

namespace platform {

QSslConfiguration trustedSslConfiguration() {
    static QString cachedPath;
    static QList<QSslCertificate> cachedCerts;
    const QString path = Settings::instance().caFile();
    if (path != cachedPath) {
        cachedPath = path;
        cachedCerts.clear();
        if (!path.isEmpty()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                cachedCerts = QSslCertificate::fromData(file.read(4 * 1024 * 1024), QSsl::Pem);
            if (cachedCerts.isEmpty()) qCWarning(lcHttp) << "no CA certificate could be read from" << path;
        }
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!cachedCerts.isEmpty()) config.addCaCertificates(cachedCerts);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

} // namespace platform
