#include "platform/DeviceInfo.h"

#include <QSignalSpy>
#include <QtTest>

using platform::DeviceInfo;
using platform::Orientation;

class TestDeviceInfo : public QObject {
    Q_OBJECT
private slots:
    void densityClass_data();
    void densityClass();
    void profiles_data();
    void profiles();
    void unknownProfileKeepsCurrent();
    void rotationSwapsStageSides();
};

void TestDeviceInfo::densityClass_data() {
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("expected");
    QTest::newRow("ipad 132") << 132.0 << 160;
    QTest::newRow("160") << 160.0 << 160;
    QTest::newRow("just under 200") << 199.9 << 160;
    QTest::newRow("200") << 200.0 << 240;
    QTest::newRow("android 240") << 240.0 << 240;
    QTest::newRow("ipad-hd 264") << 264.0 << 240;
    QTest::newRow("280") << 280.0 << 320;
    QTest::newRow("phone 326") << 326.0 << 320;
    QTest::newRow("480") << 480.0 << 320;
}

void TestDeviceInfo::densityClass() {
    QFETCH(double, dpi);
    QFETCH(int, expected);
    QCOMPARE(DeviceInfo::densityClass(dpi), expected);
}

void TestDeviceInfo::profiles_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QString>("versionPrefix");
    QTest::newRow("phone") << QStringList{"app", "--device", "phone"} << 326.0 << "IOS";
    QTest::newRow("android") << QStringList{"app", "--device=android"} << 240.0 << "AND";
    QTest::newRow("ipad") << QStringList{"--device", "ipad"} << 132.0 << "IOS";
    QTest::newRow("ipad-hd") << QStringList{"--device=ipad-hd"} << 264.0 << "IOS";
}

void TestDeviceInfo::profiles() {
    QFETCH(QStringList, args);
    QFETCH(double, dpi);
    QFETCH(QString, versionPrefix);
    DeviceInfo& info = DeviceInfo::instance();
    QVERIFY(info.configure(args));
    QCOMPARE(info.screenDpi(), dpi);
    QVERIFY(info.versionText().startsWith(versionPrefix));
    QCOMPARE(info.orientation(), Orientation::Default);
}

void TestDeviceInfo::unknownProfileKeepsCurrent() {
    DeviceInfo& info = DeviceInfo::instance();
    QVERIFY(info.configure({"--device=ipad"}));
    QString error;
    QVERIFY(!info.configure({"--device=toaster"}, &error));
    QVERIFY(error.contains("toaster"));
    QCOMPARE(info.profile().name, QString("ipad"));
}

void TestDeviceInfo::rotationSwapsStageSides() {
    DeviceInfo& info = DeviceInfo::instance();
    QVERIFY(info.configure({"--device=ipad"}));
    QSignalSpy orient(&info, &DeviceInfo::orientationChanged);
    QSignalSpy stage(&info, &DeviceInfo::stageSizeChanged);
    QCOMPARE(info.stageSize(), QSizeF(768, 1024));
    info.setOrientation(Orientation::RotatedLeft);
    QCOMPARE(info.stageSize(), QSizeF(1024, 768));
    QVERIFY(!DeviceInfo::isPortrait(info.orientation()));
    info.setOrientation(Orientation::RotatedRight); // still landscape: sides stay
    QCOMPARE(info.stageSize(), QSizeF(1024, 768));
    info.setOrientation(Orientation::UpsideDown);
    QVERIFY(DeviceInfo::isPortrait(info.orientation()));
    QCOMPARE(orient.count(), 3);
    QCOMPARE(stage.count(), 2);
    info.setStageSize(QSizeF(700, 900));
    info.setOrientation(Orientation::RotatedLeft);
    QCOMPARE(info.stageSize(), QSizeF(900, 700));
}

QTEST_GUILESS_MAIN(TestDeviceInfo)
#include "tst_deviceinfo.moc"
