#pragma once
// The server changed this client's role.

#include "control/event/AbstractCorvaniEvent.h"

class PermissionChangeEvent : public AbstractCorvaniEvent {
public:
    static inline const QString EVENT = QStringLiteral("com.corvani.control.event.PermissionChangeEvent");

    PermissionChangeEvent(const QString& type, const QString& permission)
        : AbstractCorvaniEvent(type), permission(permission) {}

    std::unique_ptr<AbstractCorvaniEvent> clone() const override {
        return std::unique_ptr<AbstractCorvaniEvent>(new PermissionChangeEvent(*this));
    }

    const QString& getPermission() const { return permission; }

    // The role text sent by the server.
    QString permission;

protected:
    PermissionChangeEvent(const PermissionChangeEvent&) = default;
};
