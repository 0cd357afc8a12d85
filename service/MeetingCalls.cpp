#include "MeetingCalls.h"

#include <QHash>
#include <cmath>

namespace service {

namespace {

// More arguments than any method takes are not an error (clients differ), but a call is not a store.
constexpr int kMaxArguments = 16;

struct MethodRule {
    CallKind kind;
    bool hostOnly;
};

const QHash<QString, MethodRule>& meetingMethods() {
    static const QHash<QString, MethodRule> rules{
        {QStringLiteral("clientReady"), {CallKind::ClientReady, false}},
        {QStringLiteral("sendQuestion"), {CallKind::SendQuestion, false}},
        {QStringLiteral("deleteQuestion"), {CallKind::DeleteQuestion, true}},
        {QStringLiteral("startRecord"), {CallKind::StartRecord, true}},
        {QStringLiteral("stopRecord"), {CallKind::StopRecord, true}},
        {QStringLiteral("getLogo"), {CallKind::GetLogo, false}},
        {QStringLiteral("disconnectMe"), {CallKind::DisconnectMe, false}},
        {QStringLiteral("endMeeting"), {CallKind::EndMeeting, true}},
        {QStringLiteral("lockConferenceLine"), {CallKind::LockConferenceLine, true}},
        {QStringLiteral("muteConferenceLine"), {CallKind::MuteConferenceLine, true}},
        {QStringLiteral("updateCurrentShareStream"), {CallKind::UpdateCurrentShareStream, false}},
        {QStringLiteral("updatePermission"), {CallKind::UpdatePermission, true}},
        {QStringLiteral("javascriptMessage"), {CallKind::JavascriptMessage, false}},
        {QStringLiteral("createChatMessage"), {CallKind::CreateChatMessage, false}},
        {QStringLiteral("getChatHistory"), {CallKind::GetChatHistory, false}},
        {QStringLiteral("deleteChatMessage"), {CallKind::DeleteChatMessage, true}},
        {QStringLiteral("blockClient"), {CallKind::BlockClient, true}},
        {QStringLiteral("unblockClient"), {CallKind::UnblockClient, true}},
    };
    return rules;
}

const QHash<QString, MethodRule>& phoneMethods() {
    static const QHash<QString, MethodRule> rules{
        {QStringLiteral("makeCall"), {CallKind::MakeCall, false}},
        {QStringLiteral("hangup"), {CallKind::Hangup, false}},
        {QStringLiteral("sendDTMF"), {CallKind::SendDtmf, false}},
    };
    return rules;
}

enum class Need { Required, Optional };

class Args {
public:
    Args(const QList<rtmp::AmfValue>& values, ParsedCall& call, QString& error)
        : values_(values), call_(call), error_(error) {}

    // A text argument: a string, or (optional ones) null/undefined/missing for "". With `anyScalar`
    // numbers and flags are taken as their text too.
    bool text(int index, Need need, int maxCharacters, const char* what, bool nonBlank = false,
              bool anyScalar = false) {
        const rtmp::AmfValue v = index < values_.size() ? values_[index] : rtmp::AmfValue();
        QString out;
        if (v.isString()) {
            out = v.toString();
        } else if (anyScalar && v.isNumber()) {
            const double d = v.toDouble();
            if (!std::isfinite(d))
                return fail(QStringLiteral("%1 is not a usable number").arg(QLatin1String(what)));
            out = v.isInteger() ? QString::number(v.toInteger()) : QString::number(d, 'g', 17);
        } else if (anyScalar && v.isBool()) {
            out = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        } else if (v.isNullOrUndefined()) {
            if (need == Need::Required) return fail(QStringLiteral("%1 is missing").arg(QLatin1String(what)));
        } else {
            return fail(QStringLiteral("%1 must be a text").arg(QLatin1String(what)));
        }
        if (out.size() > maxCharacters)
            return fail(QStringLiteral("%1 is longer than %2 characters")
                            .arg(QLatin1String(what))
                            .arg(maxCharacters));
        if (need == Need::Required && (nonBlank ? out.trimmed().isEmpty() : out.isEmpty()))
            return fail(QStringLiteral("%1 is empty").arg(QLatin1String(what)));
        call_.texts.append(out);
        return true;
    }
    bool number(int index, double min, double max, const char* what) {
        const rtmp::AmfValue v = index < values_.size() ? values_[index] : rtmp::AmfValue();
        if (v.isNullOrUndefined()) {
            call_.number = std::nan("");
            return true;
        }
        const double d = v.toDouble(std::nan(""));
        if (!v.isNumber() || !std::isfinite(d) || d < min || d > max)
            return fail(QStringLiteral("%1 must be a number from %2 to %3")
                            .arg(QLatin1String(what))
                            .arg(min)
                            .arg(max));
        call_.number = d;
        return true;
    }

private:
    bool fail(const QString& why) {
        error_ = why;
        return false;
    }
    const QList<rtmp::AmfValue>& values_;
    ParsedCall& call_;
    QString& error_;
};

bool isDtmf(const QString& digits) {
    for (QChar c : digits) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == '*' || u == '#' || (u >= 'A' && u <= 'D'))) return false;
    }
    return true;
}

} // namespace

QStringList knownMethods(CallScope scope) {
    QStringList names = (scope == CallScope::Meeting ? meetingMethods() : phoneMethods()).keys();
    names.sort();
    return names;
}

QString cleanName(const QString& name, int maxCharacters) {
    QString out;
    out.reserve(std::min<qsizetype>(name.size(), maxCharacters));
    for (QChar c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029) continue;
        out += c;
    }
    out = out.trimmed();
    if (out.size() > maxCharacters) {
        out.truncate(maxCharacters);
        if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
    }
    return out;
}

CallParseResult parseCall(CallScope scope, const QString& method, const QList<rtmp::AmfValue>& arguments,
                          const CallLimits& limits) {
    CallParseResult r;
    const auto& rules = scope == CallScope::Meeting ? meetingMethods() : phoneMethods();
    const auto it = rules.find(method);
    if (it == rules.end()) {
        r.error = QStringLiteral("unknown method");
        return r;
    }
    if (arguments.size() > kMaxArguments) {
        r.error = QStringLiteral("too many arguments (%1)").arg(arguments.size());
        return r;
    }
    ParsedCall& c = r.call;
    c.kind = it->kind;
    c.hostOnly = it->hostOnly;
    Args a(arguments, c, r.error);
    bool ok = true;
    switch (c.kind) {
    case CallKind::ClientReady:
    case CallKind::DisconnectMe:
    case CallKind::MuteConferenceLine:
    case CallKind::GetChatHistory:
    case CallKind::UpdateCurrentShareStream:
        ok = a.text(0, Need::Optional, limits.maxIdCharacters, "the client id");
        break;
    case CallKind::SendQuestion:
        ok = a.text(0, Need::Required, limits.maxQuestionCharacters, "the question", true) &&
             a.text(1, Need::Optional, limits.maxNameCharacters, "the name");
        break;
    case CallKind::DeleteQuestion:
        ok = a.text(0, Need::Required, limits.maxIdCharacters, "the question id", false, true);
        break;
    case CallKind::StartRecord:
    case CallKind::StopRecord:
    case CallKind::GetLogo:
    case CallKind::EndMeeting:
    case CallKind::LockConferenceLine:
        break;
    case CallKind::UpdatePermission:
        ok = a.text(0, Need::Required, limits.maxIdCharacters, "the stream id") &&
             a.text(1, Need::Required, 32, "the permission");
        break;
    case CallKind::JavascriptMessage:
        ok = a.text(0, Need::Required, limits.maxMessageCharacters, "the message");
        break;
    case CallKind::CreateChatMessage:
        ok = a.text(0, Need::Required, limits.maxIdCharacters, "the chat id", true) &&
             a.text(1, Need::Required, limits.maxChatCharacters, "the content", true) &&
             a.text(2, Need::Optional, limits.maxNameCharacters, "the participant name") &&
             a.text(3, Need::Optional, limits.maxIdCharacters, "the client id") &&
             a.text(4, Need::Optional, 32, "the meeting mode");
        break;
    case CallKind::DeleteChatMessage:
        ok = a.text(0, Need::Required, limits.maxIdCharacters, "the chat id");
        break;
    case CallKind::BlockClient:
    case CallKind::UnblockClient:
        ok = a.text(0, Need::Required, limits.maxIdCharacters, "the client id");
        break;
    case CallKind::MakeCall:
        // The third argument is the client's own bag of options; nothing here reads it.
        ok = a.text(0, Need::Optional, limits.maxDialCharacters, "the number") &&
             a.text(1, Need::Optional, limits.maxDialCharacters, "the account");
        break;
    case CallKind::Hangup:
        ok = a.text(0, Need::Optional, limits.maxIdCharacters, "the call id");
        break;
    case CallKind::SendDtmf:
        ok = a.text(0, Need::Required, limits.maxDialCharacters, "the digits") &&
             a.number(1, 0, 60000, "the duration");
        if (ok && !isDtmf(c.texts.value(0))) {
            r.error = QStringLiteral("the digits may hold only 0-9, *, # and A-D");
            ok = false;
        }
        break;
    }
    r.ok = ok;
    return r;
}

} // namespace service
