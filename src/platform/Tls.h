#pragma once
// The TLS configuration every client connection of the application uses: the system's trusted CAs plus
// the certificates in the CaFile setting. Peer verification is always on; nothing here can turn it off.

#include <QSslConfiguration>

namespace platform {

// The default configuration with the CaFile certificates added; re-read when the setting changes.
QSslConfiguration trustedSslConfiguration();

} // namespace platform
