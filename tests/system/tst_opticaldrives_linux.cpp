/*
 * Checks the Linux optical drive lookup in stages: device search, mount table parsing and name
 * decoding are each tested alone, then a probe joins them. The parts read fixture files or literal
 * rows. The probe test combines the fixture's block devices with a mount table and label links
 * written to a temporary folder, so it needs no drive; device numbers such as 11:0 tie the two
 * together. The last test alone asks the running system, and compares the result with /sys/block.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "system/OpticalDrives.h"

using namespace LinuxOpticalDrives;

namespace {

const QString Fixtures = QStringLiteral(TESSARO_OPTICAL_FIXTURES);

// A fixture that cannot be opened gives an empty array, not an error here; the caller's comparison
// then fails because it expects entries.
QByteArray ReadFixture(const QString& name) {
    QFile file(Fixtures + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestOpticalDrivesLinux : public QObject {
    Q_OBJECT
  private slots:
    void FindsOnlyOpticalDevicesInNumberOrder();
    void ParsesMountInfo();
    void DecodesMountInfoPaths_data();
    void DecodesMountInfoPaths();
    void DecodesLabelLinkNames_data();
    void DecodesLabelLinkNames();
    void ProbeListsMountedAndEmptyDrives();
    void SystemProbeListsEveryOpticalDevice();
};

void TestOpticalDrivesLinux::FindsOnlyOpticalDevicesInNumberOrder() {
    const QList<TBlockDevice> devices = FindOpticalDevices(Fixtures + "/sys/block");
    QStringList found;
    for (const TBlockDevice& device : devices) found << device.Name + u'=' + device.DeviceNumber;
    // sda, loop0 and srx are no optical drives; sr10 comes after sr1, not before it.
    QCOMPARE(found, (QStringList{"sr0=11:0", "sr1=11:1", "sr10=11:10"}));
}

void TestOpticalDrivesLinux::ParsesMountInfo() {
    // One mount has /VIDEO_TS as its root, a bind mount of a folder on the disc; the parser must
    // keep it as it stands.
    const QList<TMount> mounts = ParseMountInfo(ReadFixture("mountinfo"));
    QStringList found;
    for (const TMount& mount : mounts)
        found << mount.DeviceNumber + u' ' + mount.Root + u' ' + mount.MountPoint;
    // The empty and the malformed line are skipped.
    QCOMPARE(found,
             (QStringList{"8:1 / /", "0:21 / /proc", "11:0 /VIDEO_TS /mnt/bind part",
                          "11:0 / /media/user/MY MOVIE", "11:10 / /media/user/back\\slash\ttab"}));
}

void TestOpticalDrivesLinux::DecodesMountInfoPaths_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("path");
    QTest::newRow("blank") << QByteArray("/media/a\\040b") << "/media/a b";
    // Octal 012 is 10, a newline, and octal 134 is 92, a backslash.
    QTest::newRow("newline and backslash") << QByteArray("/x\\012y\\134z") << "/x\ny\\z";
    QTest::newRow("cut-off escape kept") << QByteArray("/a\\04") << "/a\\04";
    QTest::newRow("not octal kept") << QByteArray("/a\\089") << "/a\\089";
    QTest::newRow("UTF-8 name") << QByteArray("/media/映画 表") << "/media/映画 表";
}

void TestOpticalDrivesLinux::DecodesMountInfoPaths() {
    QFETCH(QByteArray, field);
    QFETCH(QString, path);
    QCOMPARE(DecodeMountInfoPath(field), path);
}

void TestOpticalDrivesLinux::DecodesLabelLinkNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::newRow("blank") << "MY\\x20MOVIE"
                           << "MY MOVIE";
    QTest::newRow("slash") << "A\\x2fB"
                           << "A/B";
    // Each character takes three escapes, so the bytes must be joined before they are decoded as
    // UTF-8.
    QTest::newRow("escaped UTF-8 bytes") << "\\xe6\\x98\\xa0\\xe7\\x94\\xbb"
                                         << "映画";
    QTest::newRow("plain UTF-8") << "映画"
                                 << "映画";
    QTest::newRow("bad escape kept") << "A\\xZZ"
                                     << "A\\xZZ";
}

void TestOpticalDrivesLinux::DecodesLabelLinkNames() {
    QFETCH(QString, name);
    QFETCH(QString, label);
    QCOMPARE(DecodeLabelLinkName(name), label);
}

void TestOpticalDrivesLinux::ProbeListsMountedAndEmptyDrives() {
    QTemporaryDir temp;
    const QString movie = temp.path() + "/MY MOVIE";
    const QString gone = temp.path() + "/ejected";
    QVERIFY(QDir().mkpath(movie));
    const QString mountInfo = temp.path() + "/mountinfo";
    {
        QFile file(mountInfo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray moviePath = QFile::encodeName(movie);
        // Blanks separate the fields of the table, so a raw one would cut the path in two.
        moviePath.replace(" ", "\\040");
        file.write("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
        file.write("30 22 11:0 / " + moviePath + " ro - iso9660 /dev/sr0 ro\n");
        // Mounted once, but its mount point no longer exists.
        file.write("40 22 11:10 / " + QFile::encodeName(gone) + " ro - udf /dev/sr10 ro\n");
    }
    const QString byLabel = temp.path() + "/disk/by-label";
    QVERIFY(QDir().mkpath(byLabel));
    // The links dangle: ../../sr0 leads to a file in the temporary folder that is not created. The
    // label must therefore come from the name of the link's target, without opening it.
    QVERIFY(QFile::link("../../sda1", byLabel + "/ROOT"));
    QVERIFY(QFile::link("../../sr0", byLabel + "/MY\\x20MOVIE"));
    QVERIFY(QFile::link("../../sr10", byLabel + "/映画"));

    TPaths paths;
    paths.SysBlockDir = Fixtures + "/sys/block";
    paths.MountInfoFile = mountInfo;
    paths.ByLabelDir = byLabel;
    paths.DevDir = temp.path() + "/dev";
    const std::unique_ptr<IOpticalDriveProbe> probe = CreateProbe(paths);

    const QList<TOpticalDrive> drives = probe->Drives();
    QStringList found;
    for (const TOpticalDrive& drive : drives) found << drive.Root + u'[' + drive.VolumeLabel + u']';
    // Drives come in device order. A mounted one has its mount point with a final slash as root,
    // an unmounted one its device path and here no label. The drive with the vanished mount point
    // is still listed.
    QCOMPARE(found,
             (QStringList{movie + "/[MY MOVIE]", temp.path() + "/dev/sr1[]", gone + "/[映画]"}));

    QVERIFY(probe->IsDriveReady(movie + "/"));
    QVERIFY(!probe->IsDriveReady(temp.path() + "/dev/sr1"));
    QVERIFY(!probe->IsDriveReady(gone + "/"));
    // An existing folder that is no optical drive's mount point.
    QVERIFY(!probe->IsDriveReady(temp.path() + "/"));
}

// On a machine without optical drives both counts are 0 and the test passes without looking at a
// root.
void TestOpticalDrivesLinux::SystemProbeListsEveryOpticalDevice() {
    const QStringList devices =
        QDir("/sys/block")
            .entryList({"sr*"}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    const QList<TOpticalDrive> drives = CreateSystemOpticalDriveProbe()->Drives();
    QCOMPARE(drives.size(), devices.size());
    for (const TOpticalDrive& drive : drives)
        QVERIFY2(drive.Root.endsWith(u'/') || drive.Root.startsWith("/dev/sr"),
                 qPrintable(drive.Root));
}

QTEST_GUILESS_MAIN(TestOpticalDrivesLinux)
#include "tst_opticaldrives_linux.moc"
