#include "utilities/logging/SimpleLogger.h"

#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Settings.h"
#include "utilities/Debug.h"
#include "utilities/ParametersManager.h"
#include "utilities/TextForm.h"
#include "utilities/logging/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QtDebug>
#include <algorithm>
#include <cctype>
#include <memory>

QStringList SimpleLogger::messages;

namespace {

std::unique_ptr<SimpleLogger>& instanceSlot() {
    static std::unique_ptr<SimpleLogger> instance;
    return instance;
}

QString jsonText(const QJsonValue& v) {
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    // A scalar: written inside an array, then unwrapped.
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

} // namespace

SimpleLogger::SimpleLogger()
    : debugMode_(ParametersManager::getBoolean(ParameterEnum::debugMode)),
      email_(ParametersManager::getString(ParameterEnum::attendeeEmail)),
      directory_(ParametersManager::getString(ParameterEnum::directory)) {}

SimpleLogger* SimpleLogger::getInstance() {
    auto& slot = instanceSlot();
    if (!slot) slot.reset(new SimpleLogger());
    return slot.get();
}

bool SimpleLogger::exists() {
    return instanceSlot() != nullptr;
}

void SimpleLogger::resetForTests() {
    instanceSlot().reset();
    messages.clear();
}

void SimpleLogger::init() {
    SimpleLogger* self = getInstance();
    const platform::Settings& settings = platform::Settings::instance();
    const QString screenShareUrl = ParametersManager::getString(ParameterEnum::screenShareUrl);
    const QString domainText = settings.serviceDomainText();
    const bool primary = !domainText.isEmpty() && screenShareUrl.indexOf(domainText) > 0;
    QUrl url(primary ? settings.logSiteUrl() : settings.logSiteSecondaryUrl());
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + LOG_PATH);
    url.setQuery(QString());
    self->reportUrl_ = url;
    self->prepared_ = true;
}

QString SimpleLogger::eventText(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QString) return value.toString();
    if (TextForm::isNone(value)) return QStringLiteral("null");
    if (std::optional<QString> direct = JsonText::of(value)) return *std::move(direct);
    const QJsonValue json = QJsonValue::fromVariant(value);
    // fromVariant gives null (or undefined) for what it cannot encode.
    if (json.isNull() || json.isUndefined()) return TextForm::of(value);
    return jsonText(json);
}

QString SimpleLogger::callerText(const QString& first, const QString& second) {
    if (!Debug::hasCallStack()) return QStringLiteral("-NA-");
    const QString a = first == Debug::NO_CALLER ? QString() : first;
    const QString b = second == Debug::NO_CALLER ? QString() : second;
    if (a == b) return QStringLiteral("-0-");
    return a + QStringLiteral(" => ") + b;
}

QString SimpleLogger::timestamp(const QDateTime& when) {
    const QDateTime local = when.toLocalTime();
    return QLocale::c().toString(local, QStringLiteral("ddd MMM d HH:mm:ss")) + QLatin1Char('.') +
           QStringLiteral("%1").arg(local.time().msec(), 3, 10, QLatin1Char('0'));
}

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Replaces `form` where it stands as a whole token: the characters beside it do not continue a word
// that the form itself begins or ends with.
void maskToken(QString& text, const QString& form) {
    const bool wordStart = isWordChar(form.front());
    const bool wordEnd = isWordChar(form.back());
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(form, from);
        if (at < 0) return;
        const qsizetype end = at + form.size();
        // a percent escape ("%3D", "%20") ends the word before it
        const bool escapedBefore = at >= 3 && text[at - 3] == QLatin1Char('%') &&
                                   std::isxdigit(uchar(text[at - 2].toLatin1())) &&
                                   std::isxdigit(uchar(text[at - 1].toLatin1()));
        const bool joinedBefore = wordStart && at > 0 && isWordChar(text[at - 1]) && !escapedBefore;
        const bool joinedAfter = wordEnd && end < text.size() && isWordChar(text[end]);
        if (joinedBefore || joinedAfter) {
            from = at + 1;
            continue;
        }
        text.replace(at, form.size(), SimpleLogger::REDACTED);
        from = at + SimpleLogger::REDACTED.size();
    }
}

// The values of the PIN fields, whatever they are: `userPin=...` in a query string (also
// percent-encoded inside another address) and `"userPin": ...` in JSON (also escaped inside a text).
void maskQueryValues(QString& text) {
    static const QRegularExpression re(
        QStringLiteral(
            R"re((?:(?<![A-Za-z0-9_%])|(?<=%3F)|(?<=%26))(?:userPin|moderatorPin|dialInPin)(?:=|%3D)((?:(?!%26)[^&#\s"'<>\\])+))re"),
        QRegularExpression::CaseInsensitiveOption);
    qsizetype from = 0;
    QRegularExpressionMatch m;
    while ((m = re.match(text, from)).hasMatch()) {
        text.replace(m.capturedStart(1), m.capturedLength(1), SimpleLogger::REDACTED);
        from = m.capturedStart(1) + SimpleLogger::REDACTED.size();
    }
}

void maskJsonValues(QString& text) {
    // The key's quotes carry as many backslashes as the JSON text is deep inside other texts.
    static const QRegularExpression re(
        QStringLiteral(R"re((\\*)"(?:userPin|moderatorPin|dialInPin)\1"\s*:\s*)re"),
        QRegularExpression::CaseInsensitiveOption);
    qsizetype from = 0;
    QRegularExpressionMatch m;
    while ((m = re.match(text, from)).hasMatch()) {
        const QString quote = m.captured(1) + QLatin1Char('"');
        qsizetype start = m.capturedEnd();
        qsizetype end = start;
        if (QStringView(text).mid(start).startsWith(quote)) {
            // a text value: up to its closing quote
            start += quote.size();
            end = start;
            if (quote.size() == 1) {
                while (end < text.size() && text[end] != QLatin1Char('"'))
                    end += text[end] == QLatin1Char('\\') ? 2 : 1;
                end = std::min(end, text.size());
            } else {
                // the closing quote has exactly the key's backslashes; an escaped quote inside has more
                end = text.indexOf(quote, start);
                while (end > start && text[end - 1] == QLatin1Char('\\'))
                    end = text.indexOf(quote, end + 1);
                if (end < 0) end = text.size();
            }
        } else {
            // a number or another bare value
            while (end < text.size() && !QStringLiteral(",}] \t\r\n\"\\").contains(text[end]))
                ++end;
            const QStringView bare = QStringView(text).mid(start, end - start);
            if (bare == QLatin1String("null") || bare == QLatin1String("true") ||
                bare == QLatin1String("false"))
                end = start;
        }
        if (end > start) {
            text.replace(start, end - start, SimpleLogger::REDACTED);
            end = start + SimpleLogger::REDACTED.size();
        }
        from = std::max(end, m.capturedEnd());
    }
}

} // namespace

QString SimpleLogger::redact(const QString& text) {
    QString out = text;
    maskQueryValues(out);
    maskJsonValues(out);
    QStringList forms;
    for (ParameterEnum::Key key :
         {ParameterEnum::userPin, ParameterEnum::moderatorPin, ParameterEnum::dialInPin}) {
        const QString pin = ParametersManager::getString(key);
        if (pin.isEmpty()) continue;
        forms << pin;
        // As it appears inside an encoded object, and inside an address.
        const QString json = jsonText(QJsonValue(pin));
        forms << json.mid(1, json.size() - 2);
        forms << QString::fromLatin1(QUrl::toPercentEncoding(pin));
    }
    // Longer forms first, so a PIN that contains another is masked whole.
    std::sort(forms.begin(), forms.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& form : std::as_const(forms))
        if (!form.isEmpty()) maskToken(out, form);
    return out;
}

void SimpleLogger::keep(const QVariant& value, const QString& first, const QString& second, bool report) {
    const QString event = redact(eventText(value));
    const QString caller = redact(callerText(first, second));
    const QString line = caller + QStringLiteral(": ") + event;
    messages << line;
    if (messages.size() > KEPT_LINES) messages.removeFirst();
    // The clock's local time costs a look at the time zone: only for a console that shows the line.
    if (QLoggingCategory::defaultCategory()->isInfoEnabled())
        qInfo().noquote() << QLatin1Char('[') + timestamp(platform::Clock::instance().currentDateTime()) +
                                 QLatin1Char(']') + line;
    if (!report) return;
    SimpleLogger* self = getInstance();
    if (!self->prepared_) init();
    platform::HttpClient::instance().getAndForget(self->reportUrl_,
                                                  {{QStringLiteral("email"), self->email_},
                                                   {QStringLiteral("directory"), self->directory_},
                                                   {QStringLiteral("event"), event},
                                                   {QStringLiteral("caller"), caller}});
}

QString SimpleLogger::callerName(const QString& frame, CallSite where) {
    // A lambda's frame has no name in the program's symbols; the compiler still knows where it is.
    if (frame != Debug::NO_CALLER || !Debug::hasCallStack() || !*where.function) return frame;
    return Debug::frameName(QString::fromUtf8(where.function));
}

// Both entry points name their callers themselves, so they must keep frames of their own.
__attribute__((noinline)) void SimpleLogger::log(const QVariant& value, CallSite where) {
    const QString caller = callerName(Debug::getCaller(0), where);
    // Before the first meeting there is no logger yet: the line stays local.
    if (!exists() || !getInstance()->debugMode_) {
        // as _log reached through log: log itself, then the function that called log
        keep(value, Debug::hasCallStack() ? QStringLiteral("SimpleLogger.log") : QString(Debug::NO_CALLER),
             caller, false);
        return;
    }
    keep(value, caller, Debug::getCaller(1), true);
}

__attribute__((noinline)) void SimpleLogger::_log(const QVariant& value, CallSite where) {
    keep(value, callerName(Debug::getCaller(0), where), Debug::getCaller(1), false);
}
