#include "utilities/logging/SimpleLogger.h"

#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Settings.h"
#include "utilities/Debug.h"
#include "utilities/ParametersManager.h"
#include "utilities/TextForm.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QtDebug>
#include <algorithm>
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
           QString::number(local.time().msec());
}

QString SimpleLogger::redact(const QString& text) {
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
    if (forms.isEmpty()) return text;
    // Longer forms first, so a PIN that contains another is masked whole.
    std::sort(forms.begin(), forms.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString out = text;
    for (const QString& form : std::as_const(forms))
        if (!form.isEmpty()) out.replace(form, REDACTED);
    return out;
}

void SimpleLogger::keep(const QVariant& value, const QString& first, const QString& second, bool report) {
    SimpleLogger* self = getInstance();
    const QString event = redact(eventText(value));
    const QString caller = redact(callerText(first, second));
    const QString line = caller + QStringLiteral(": ") + event;
    messages << line;
    qInfo().noquote() << QLatin1Char('[') + timestamp(platform::Clock::instance().currentDateTime()) +
                             QLatin1Char(']') + line;
    if (!report) return;
    if (!self->prepared_) init();
    platform::HttpClient::instance().getAndForget(self->reportUrl_,
                                                  {{QStringLiteral("email"), self->email_},
                                                   {QStringLiteral("directory"), self->directory_},
                                                   {QStringLiteral("event"), event},
                                                   {QStringLiteral("caller"), caller}});
}

// Both entry points name their callers themselves, so they must keep frames of their own.
__attribute__((noinline)) void SimpleLogger::log(const QVariant& value) {
    if (!getInstance()->debugMode_) {
        _log(value);
        return;
    }
    keep(value, Debug::getCaller(0), Debug::getCaller(1), true);
}

__attribute__((noinline)) void SimpleLogger::_log(const QVariant& value) {
    keep(value, Debug::getCaller(0), Debug::getCaller(1), false);
}
