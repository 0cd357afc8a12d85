#include "model/presentation/AbstractPresentationModel.h"
#include "platform/Timer.h"
#include "utilities/OOPatternHelper.h"
#include "utilities/exceptions/InstantiatedAbstractException.h"
#include "utilities/exceptions/NullArgumentException.h"
#include "utilities/exceptions/UnexpectedValueException.h"

#include <QtTest>
#include <functional>

// A model as the real ones are written: fields with initial values, read by initialize().
class SampleModel : public AbstractPresentationModel {
    Q_OBJECT
public:
    SampleModel(ConstructionKey key, int start) : AbstractPresentationModel(key), start_(start) {}
    int initializeCalls = 0;
    int seenStart = -1;
    QString seenLabel;

protected:
    void initialize() override {
        ++initializeCalls;
        seenStart = start_;
        seenLabel = label_;
    }

private:
    int start_;
    QString label_ = QStringLiteral("ready");
};

// One level further down: only the most-derived initialize() runs, once.
class DeeperModel : public SampleModel {
    Q_OBJECT
public:
    explicit DeeperModel(ConstructionKey key) : SampleModel(key, 7) {}
    int deeperCalls = 0;

protected:
    void initialize() override { ++deeperCalls; }
};

class PlainModel : public AbstractPresentationModel {
    Q_OBJECT
public:
    using AbstractPresentationModel::AbstractPresentationModel;
};

int g_destroyed = 0;
class FailingModel : public AbstractPresentationModel {
    Q_OBJECT
public:
    using AbstractPresentationModel::AbstractPresentationModel;
    ~FailingModel() override { ++g_destroyed; }

protected:
    void initialize() override { throw InstantiatedAbstractException(QStringLiteral("initialize")); }
};

using Thrower = std::function<void()>;
Q_DECLARE_METATYPE(Thrower)

class TestGuard : public QObject {
    Q_OBJECT
private slots:
    void exceptionMessages_data();
    void exceptionMessages();
    void checksOnNone_data();
    void checksOnNone();
    void baseCannotBeCreatedAsItself();
    void derivedModelsInitializeOnceWithTheirFieldsSet();
    void failedInitializeLeavesNoObject();
    void guardChecksItsArguments_data();
    void guardChecksItsArguments();
};

void TestGuard::exceptionMessages_data() {
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("id");
    QTest::newRow("Exception text") << Thrower([] { throw Exception("boom"); }) << "Exception"
                                    << "boom" << 0;
    QTest::newRow("Exception number and id") << Thrower([] { throw Exception(5, 7); }) << "Exception"
                                             << "5" << 7;
    QTest::newRow("Exception without message") << Thrower([] { throw Exception(); }) << "Exception"
                                               << "" << 0;
    QTest::newRow("unexpected with extra")
        << Thrower([] { throw UnexpectedValueException("x", "C", 5, "null"); }) << "Unexpected"
        << "Value x in context C cannot be 5. null" << 0;
    QTest::newRow("unexpected without extra")
        << Thrower([] { throw UnexpectedValueException("x", "C", "v"); }) << "Unexpected"
        << "Value x in context C cannot be v." << 0;
    QTest::newRow("unexpected with none extra")
        << Thrower([] { throw UnexpectedValueException("x", "C", 2.5, QVariant::fromValue(nullptr), 3); })
        << "Unexpected"
        << "Value x in context C cannot be 2.5." << 3;
    // Numbers in their plain decimal form, as the system's language writes them.
    QTest::newRow("unexpected whole number 100000")
        << Thrower([] { throw UnexpectedValueException("x", "C", 100000.0); }) << "Unexpected"
        << "Value x in context C cannot be 100000." << 0;
    QTest::newRow("Exception with a large whole number")
        << Thrower([] { throw Exception(123456789012345.0); }) << "Exception"
        << "123456789012345" << 0;
    QTest::newRow("Exception with a small fraction")
        << Thrower([] { throw Exception(0.000125); }) << "Exception"
        << "0.000125" << 0;
    QTest::newRow("Exception with a negative number")
        << Thrower([] { throw Exception(-1.5e6); }) << "Exception"
        << "-1500000" << 0;
    QTest::newRow("Exception beyond decimal form") << Thrower([] { throw Exception(1e21); }) << "Exception"
                                                   << "1e+21" << 0;
    QTest::newRow("Exception with a tiny number") << Thrower([] { throw Exception(1.5e-7); }) << "Exception"
                                                  << "1.5e-7" << 0;
    QTest::newRow("unexpected with empty extra")
        << Thrower([] { throw UnexpectedValueException("x", "C", true, QString("")); }) << "Unexpected"
        << "Value x in context C cannot be true. " << 0;
    QTest::newRow("null argument") << Thrower([] {
        throw NullArgumentException("instance", "AbstractPresentationModel");
    }) << "Null"
                                   << "Value instance in context AbstractPresentationModel cannot be null."
                                   << 0;
    QTest::newRow("null argument, number context and id")
        << Thrower([] { throw NullArgumentException("klass", 12, 4); }) << "Null"
        << "Value klass in context 12 cannot be null." << 4;
    QTest::newRow("abstract class") << Thrower([] {
        throw InstantiatedAbstractException(AbstractPresentationModel::staticMetaObject);
    }) << "Abstract"
                                    << "[class AbstractPresentationModel] cannot be directly instantiated."
                                    << 0;
    QTest::newRow("abstract class in a namespace")
        << Thrower([] { throw InstantiatedAbstractException(platform::Timer::staticMetaObject, 2); })
        << "Abstract"
        << "[class Timer] cannot be directly instantiated." << 2;
    QTest::newRow("operation to override")
        << Thrower([] { throw InstantiatedAbstractException(QStringLiteral("draw")); }) << "Abstract"
        << "draw must be overridden" << 0;
}

void TestGuard::exceptionMessages() {
    QFETCH(Thrower, thrower);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(int, id);
    try {
        thrower();
        QFAIL("nothing was thrown");
    } catch (const Exception& e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(e.errorID(), id);
        QCOMPARE(QString::fromUtf8(e.what()), message);
        const bool isUnexpected = dynamic_cast<const UnexpectedValueException*>(&e) != nullptr;
        const bool isNull = dynamic_cast<const NullArgumentException*>(&e) != nullptr;
        const bool isAbstract = dynamic_cast<const InstantiatedAbstractException*>(&e) != nullptr;
        QCOMPARE(isUnexpected, kind == "Unexpected" || kind == "Null");
        QCOMPARE(isNull, kind == "Null");
        QCOMPARE(isAbstract, kind == "Abstract");
    }
}

void TestGuard::checksOnNone_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("none");
    QTest::addColumn<QString>("text"); // the value's text form in ensureNull's message
    QTest::newRow("no value") << QVariant() << true << "";
    QTest::newRow("null pointer") << QVariant::fromValue(nullptr) << true << "";
    QTest::newRow("null object") << QVariant::fromValue(static_cast<QObject*>(nullptr)) << true << "";
    QTest::newRow("zero") << QVariant(0) << false << "0";
    QTest::newRow("false") << QVariant(false) << false << "false";
    QTest::newRow("empty text") << QVariant(QString("")) << false << "";
    QTest::newRow("null text") << QVariant(QString()) << false << "";
    QTest::newRow("number") << QVariant(5) << false << "5";
    QTest::newRow("list") << QVariant(QVariantList{1, "a"}) << false << "1,a";
    QTest::newRow("map") << QVariant(QVariantMap{{"a", 1}}) << false << "[object Object]";
}

void TestGuard::checksOnNone() {
    QFETCH(QVariant, value);
    QFETCH(bool, none);
    QFETCH(QString, text);
    bool threw = false;
    try {
        OOPatternHelper::ensureNotNull(value, "x", "C");
    } catch (const NullArgumentException& e) {
        threw = true;
        QCOMPARE(e.message(), QStringLiteral("Value x in context C cannot be null."));
    }
    QCOMPARE(threw, none);
    threw = false;
    try {
        OOPatternHelper::ensureNull(value, "x", "C");
    } catch (const NullArgumentException&) {
        QFAIL("ensureNull reports an unexpected value, not a null one");
    } catch (const UnexpectedValueException& e) {
        threw = true;
        QCOMPARE(e.message(), "Value x in context C cannot be " + text + ". null");
    }
    QCOMPARE(threw, !none);
}

void TestGuard::baseCannotBeCreatedAsItself() {
    try {
        auto model = AbstractPresentationModel::create<AbstractPresentationModel>();
        QFAIL("the base was created");
    } catch (const InstantiatedAbstractException& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("[class AbstractPresentationModel] cannot be directly instantiated."));
        QCOMPARE(e.errorID(), 0);
    }
}

void TestGuard::derivedModelsInitializeOnceWithTheirFieldsSet() {
    auto sample = AbstractPresentationModel::create<SampleModel>(42);
    QVERIFY(sample->isInitialized());
    QCOMPARE(sample->initializeCalls, 1);
    QCOMPARE(sample->seenStart, 42);
    QCOMPARE(sample->seenLabel, QStringLiteral("ready"));

    auto deeper = AbstractPresentationModel::create<DeeperModel>();
    QCOMPARE(deeper->deeperCalls, 1);
    QCOMPARE(deeper->initializeCalls, 0);

    auto plain = AbstractPresentationModel::create<PlainModel>();
    QVERIFY(plain->isInitialized());
}

void TestGuard::failedInitializeLeavesNoObject() {
    g_destroyed = 0;
    QVERIFY_THROWS_EXCEPTION(InstantiatedAbstractException,
                             AbstractPresentationModel::create<FailingModel>());
    QCOMPARE(g_destroyed, 1);
}

void TestGuard::guardChecksItsArguments_data() {
    QTest::addColumn<bool>("nullClass");
    QTest::addColumn<bool>("nullInstance");
    QTest::addColumn<QString>("message");
    QTest::newRow("no class") << true << false
                              << "Value klass in context AbstractPresentationModel cannot be null.";
    QTest::newRow("no instance") << false << true
                                 << "Value instance in context AbstractPresentationModel cannot be null.";
}

void TestGuard::guardChecksItsArguments() {
    QFETCH(bool, nullClass);
    QFETCH(bool, nullInstance);
    QFETCH(QString, message);
    QObject object;
    try {
        OOPatternHelper::ensureAbstractClass(nullClass ? nullptr : &QObject::staticMetaObject,
                                             nullInstance ? nullptr : &object, "AbstractPresentationModel");
        QFAIL("nothing was thrown");
    } catch (const NullArgumentException& e) {
        QCOMPARE(e.message(), message);
    }
    // The default context names the guard itself.
    try {
        OOPatternHelper::ensureAbstractClass(&QObject::staticMetaObject, nullptr);
        QFAIL("nothing was thrown");
    } catch (const NullArgumentException& e) {
        QCOMPARE(
            e.message(),
            QStringLiteral("Value instance in context OOPatternHelper.ensureAbstractClass cannot be null."));
    }
    // A plain QObject is exactly QObject: as an abstract base it would be refused.
    QVERIFY_THROWS_EXCEPTION(InstantiatedAbstractException,
                             OOPatternHelper::ensureAbstractClass(&QObject::staticMetaObject, &object));
}

QTEST_GUILESS_MAIN(TestGuard)
#include "tst_guard.moc"
