#pragma once
// The settings that outlive a run of the application, in the local store "corvani": one record per
// meeting, under the meeting's directory parameter, and the record "pvGlobal1" for all meetings.

#include <QLatin1String>
#include <QVariantMap>

namespace platform {
class LocalStore;
}

class SharedObjectManager {
public:
    static constexpr QLatin1String STORE_NAME{"corvani"};
    static constexpr QLatin1String GLOBAL_RECORD{"pvGlobal1"};
    // Keys inside a meeting's record.
    static constexpr QLatin1String IS_LISTENING_ON_CONFERENCE{"isListeningOnConference"};
    static constexpr QLatin1String VOIP_SERVICE_TYPE{"voipServiceType"};

    // The manager; the store is opened at the first call.
    static SharedObjectManager* getInstance();

    // The record under the current value of the directory parameter, created empty (in memory only)
    // when absent. Change it in place, then call flushSO().
    static QVariantMap& getMeetingStateSO();
    // The record under "pvGlobal1", created empty when absent.
    static QVariantMap& getGlobalSO();
    // The whole store.
    static platform::LocalStore& readSO();
    // Writes the store now; false when it could not be written.
    static bool flushSO();

    // Test support: forgets the manager (the store itself stays open).
    static void resetForTests();

private:
    SharedObjectManager();
    platform::LocalStore* store_;
};
