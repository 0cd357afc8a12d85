#include "skins/TextStyles.h"

#include "platform/DeviceInfo.h"

#include <QHash>
#include <QQmlEngine>

namespace {

const QString kHelvetica = QStringLiteral("Helvetica Neue");
const QString kArial = QStringLiteral("Arial");

const QHash<QString, TextStyles::Style>& table() {
    static const QHash<QString, TextStyles::Style> styles = [] {
        const QColor white(Qt::white);
        const QColor shadow(0x2b, 0x2b, 0x2b);
        QHash<QString, TextStyles::Style> t;
        t.insert(QStringLiteral("arialFontWhite38Bold"), {kArial, 38, true, white});
        t.insert(QStringLiteral("arialFontWhite38BoldShadow"), {kArial, 38, true, shadow});
        t.insert(QStringLiteral("arialFontWhite36"), {kArial, 36, false, white});
        // participant rows and chat rows
        t.insert(QStringLiteral("arialFontBlack34Bold"), {kArial, 34, true, QColor(Qt::black)});
        t.insert(QStringLiteral("arialFontWhite34Bold"), {kArial, 34, true, white});
        t.insert(QStringLiteral("arialFontWhite34ShadowBold"), {kArial, 34, true, shadow});
        t.insert(QStringLiteral("arialFontBlack26"), {kArial, 26, false, QColor(Qt::black)});
        t.insert(QStringLiteral("helveticaFontWhite34"), {kHelvetica, 34, false, white});
        t.insert(QStringLiteral("helveticaFontWhite30Bold"), {kHelvetica, 30, true, white});
        t.insert(QStringLiteral("helveticaFontWhite30BoldIpad"), {kHelvetica, 18, true, white, true});
        t.insert(QStringLiteral("helveticaFontWhite24"), {kHelvetica, 24, false, white});
        t.insert(QStringLiteral("helveticaFontWhite24Ipad"), {kHelvetica, 14, false, white, true});
        // the sign-up title bar: "HelveticaNeueBold", white
        t.insert(QStringLiteral("HelveticaNeueBold"), {kHelvetica, 36, true, white});
        // fields: typed text and placeholder
        t.insert(QStringLiteral("fieldText"), {kHelvetica, 30, false, QColor(0x22, 0x22, 0x22)});
        t.insert(QStringLiteral("fieldPlaceholder"), {kHelvetica, 30, false, QColor(0x8c, 0x8c, 0x8c)});
        // validation message
        t.insert(QStringLiteral("inputError"), {kHelvetica, 26, true, QColor(0xff, 0xd4, 0x5a)});
        // the link's states
        t.insert(QStringLiteral("upStyle"), {kHelvetica, 24, false, QColor(0xcf, 0xe0, 0xf2)});
        t.insert(QStringLiteral("overStyle"), {kHelvetica, 24, false, white});
        t.insert(QStringLiteral("downStyle"), {kHelvetica, 24, false, QColor(0x8f, 0xb8, 0xe3)});
        t.insert(QStringLiteral("disabledStyle"), {kHelvetica, 24, false, QColor(0x7a, 0x86, 0x93)});
        // tab bar and badge
        t.insert(QStringLiteral("tabLabel"), {kHelvetica, 20, false, QColor(0x9a, 0x9a, 0x9a)});
        t.insert(QStringLiteral("tabLabelSelected"), {kHelvetica, 20, false, white});
        t.insert(QStringLiteral("tabLabelShadow"), {kHelvetica, 20, false, QColor(0, 0, 0)});
        t.insert(QStringLiteral("badgeText"), {kArial, 20, true, white});
        // button captions
        t.insert(QStringLiteral("buttonLabel"), {kArial, 34, true, white});
        t.insert(QStringLiteral("buttonLabelIpad"), {kArial, 18, true, white, true});
        // plain body text of the screens
        t.insert(QStringLiteral("bodyText"), {kHelvetica, 28, false, white});
        t.insert(QStringLiteral("bodyTextIpad"), {kHelvetica, 16, false, white, true});
        t.insert(QStringLiteral("titleText"), {kHelvetica, 40, true, white});
        return t;
    }();
    return styles;
}

} // namespace

TextStyles* TextStyles::instance() {
    static TextStyles* styles = new TextStyles();
    return styles;
}

TextStyles* TextStyles::create(QQmlEngine*, QJSEngine*) {
    TextStyles* s = instance();
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

bool TextStyles::has(const QString& name) {
    return table().contains(name);
}

TextStyles::Style TextStyles::style(const QString& name) {
    const auto it = table().constFind(name);
    return it != table().constEnd() ? *it : table().value(QStringLiteral("bodyText"));
}

double TextStyles::pixelSize(const QString& name, int applicationDpi) {
    const Style s = style(name);
    return s.fixedUnits ? s.size : s.size * applicationDpi / 320.0;
}

QFont TextStyles::font(const QString& name) const {
    const Style s = style(name);
    QFont f(s.family);
    // the named face if the system has it, else its ordinary sans-serif
    f.setStyleHint(QFont::SansSerif);
    f.setBold(s.bold);
    f.setPixelSize(qMax(1, qRound(pixelSize(name, platform::DeviceInfo::instance().applicationDpi()))));
    return f;
}

QColor TextStyles::color(const QString& name) const {
    return style(name).color;
}
