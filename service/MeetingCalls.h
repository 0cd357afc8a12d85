#pragma once
// The calls clients make on the meeting and phone applications, checked before anything acts on them:
// the method must be one we know, every argument must have the expected kind and stay within its
// size bound. What a call may do (host only, blocked sender, ...) is the application's decision; this
// layer only turns untrusted AMF values into plain texts or refuses them with a reason.

#include "rtmp/amf/AmfValue.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace service {

enum class CallKind {
    // meeting commands
    ClientReady,
    SendQuestion,
    DeleteQuestion,
    StartRecord,
    StopRecord,
    GetLogo,
    DisconnectMe,
    EndMeeting,
    LockConferenceLine,
    MuteConferenceLine,
    UpdateCurrentShareStream,
    UpdatePermission,
    JavascriptMessage,
    // chat
    CreateChatMessage,
    GetChatHistory,
    DeleteChatMessage,
    BlockClient,
    UnblockClient,
    // phone
    MakeCall,
    Hangup,
    SendDtmf,
};

enum class CallScope { Meeting, Phone };

struct CallLimits {
    int maxChatCharacters = 500; // message text, UTF-16 units
    int maxNameCharacters = 200; // attendee names
    int maxIdCharacters = 128;   // chat ids, client ids, call ids, stream ids
    int maxQuestionCharacters = 1000;
    int maxMessageCharacters = 4096; // javascriptMessage
    int maxDialCharacters = 64;      // makeCall number and account, DTMF digits
};

struct ParsedCall {
    CallKind kind = CallKind::ClientReady;
    // The arguments as texts, in the order the method takes them (absent optional ones are "").
    QStringList texts;
    // A number argument (sendDTMF's duration), NaN when absent.
    double number = 0;
    // Only a host may make it.
    bool hostOnly = false;
};

struct CallParseResult {
    bool ok = false;
    ParsedCall call;
    QString error; // for logs and `_error` descriptions; never holds argument values
};

// The method names a scope takes.
QStringList knownMethods(CallScope scope);

// Checks one call. Unknown methods, missing or mistyped arguments and oversized texts are refused.
CallParseResult parseCall(CallScope scope, const QString& method, const QList<rtmp::AmfValue>& arguments,
                          const CallLimits& limits = CallLimits());

// A printable, bounded form of a name: control characters removed, blanks at both ends trimmed,
// cut to `maxCharacters` (without splitting a surrogate pair).
QString cleanName(const QString& name, int maxCharacters);

} // namespace service
