// Hostile invocation links and sign-up answers: the link reader keeps only the attendee's and the
// meeting's pairs, whatever the text, and the answer reader never reads past its input.

#include "ParlivoMobile.h"
#include "utilities/ParametersManager.h"
#include "views/login/CLoginView.h"
#include "views/signup/CSignupView.h"

#include <QCoreApplication>
#include <QString>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_ui_invocation";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    ParametersManager::resetForTests();
    QStringList ignored;
    const QStringList pairs = CLoginView::invocationPairs(text, &ignored);
    for (const QString& item : pairs)
        if (!CLoginView::invocationKeys().contains(item.section(QLatin1Char('='), 0, 0))) std::abort();
    ParametersManager::setParamsFromQueryArray(pairs);
    for (auto it = ParametersManager::params().cbegin(); it != ParametersManager::params().cend(); ++it)
        if (!CLoginView::invocationKeys().contains(it.key())) std::abort();

    const QString shown = CSignupView::failureText(text);
    if (shown.size() > text.size()) std::abort();
    const QString badge = ParlivoMobile::nextBadgeText(text.left(64));
    if (badge.isEmpty()) std::abort();
    return 0;
}
