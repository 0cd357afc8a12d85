#pragma once
// The logging categories of the RTMP stack, client and server side, all in one place so that a
// QT_LOGGING_RULES line can be written from one list.
#include <QLoggingCategory>

// handshake, chunk stream and protocol control
Q_DECLARE_LOGGING_CATEGORY(lcWire)
// byte transports: TCP, TLS, pipe, RTMPT client
Q_DECLARE_LOGGING_CATEGORY(lcTransport)
// the client connection and its streams
Q_DECLARE_LOGGING_CATEGORY(lcConnection)
Q_DECLARE_LOGGING_CATEGORY(lcStream)
// the server: listeners, sessions, the live stream registry, the RTMPT server
Q_DECLARE_LOGGING_CATEGORY(lcServer)
Q_DECLARE_LOGGING_CATEGORY(lcServerStream)
Q_DECLARE_LOGGING_CATEGORY(lcTunnel)
