// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "app/Error.h"
#include "app/WindowsPath.h"

using namespace ostrivan;
using ostrivan::test::ScopedEnv;

// Maps Windows paths to local ones, with drive C standing for a folder that the tests move to a
// temporary place through OSTRIVAN_DRIVE_C. toLocalPath gives a path even where no file exists,
// resolveExistingFile throws an Error when the file is missing, and a path on drive D is refused.
TEST(WindowsPath, DriveCComponentsMatchWithoutRegardToCase) {
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    test::writeFile(drive.path() + "/valmo/orbeck.udl", "x");
    ScopedEnv env("OSTRIVAN_DRIVE_C", drive.path().toUtf8());

    // The second .. in the third row has nothing above the drive's root to go to, so the path
    // still ends inside the drive folder. Parts not found on disk keep the spelling given, and a
    // relative path only has its backslashes turned.
    struct Case {
        QString windows;
        QString local;
    } const cases[] = {
        {"c:\\valmo\\orbeck.UDL", drive.path() + "/valmo/orbeck.udl"},
        {"C:/VALMO/Orbeck.udl", drive.path() + "/valmo/orbeck.udl"},
        {"c:\\valmo\\..\\..\\valmo\\orbeck.udl", drive.path() + "/valmo/orbeck.udl"},
        {"c:\\missing\\file.udl", drive.path() + "/missing/file.udl"},
        {"/etc/hosts", "/etc/hosts"},
        {"rel\\dir\\x.ini", "rel/dir/x.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows.toStdString());
        EXPECT_EQ(toLocalPath(c.windows), c.local);
    }
    EXPECT_EQ(windowsFolderFile("win.ini"), drive.path() + "/Windows/win.ini");
}

TEST(WindowsPath, MissingFileNamesBothPaths) {
    QTemporaryDir drive;
    ScopedEnv env("OSTRIVAN_DRIVE_C", drive.path().toUtf8());
    try {
        resolveExistingFile("c:\\valmo\\orbeck.UDL", "数据链接文件");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("c:\\valmo\\orbeck.UDL")) << e.what();
        // The drive folder is empty, so there is no spelling on disk to take over and .UDL stays
        // in capitals.
        EXPECT_TRUE(e.message().contains(drive.path() + "/valmo/orbeck.UDL")) << e.what();
    }
}

TEST(WindowsPath, OtherDrivesAreRejected) { EXPECT_THROW(toLocalPath("d:\\data\\x.udl"), Error); }

TEST(WindowsPath, DefaultDriveFolder) {
    ScopedEnv env("OSTRIVAN_DRIVE_C", "");
    // Removes the variable altogether, so the default is checked for an unset variable, not an
    // empty one.
    qunsetenv("OSTRIVAN_DRIVE_C");
    EXPECT_EQ(driveCFolder(), "/var/lib/ostrivan/drive_c");
}
