#include "support/TempTree.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// An object a test leaves to deleteLater (a file dialog) is deleted after the test's tree is gone
// and still writes Qt's own settings: never into the user's folders.
TEST(TestTreeSettingsTest, QtsOwnSettingsWrittenAfterATreeEndsStayOutOfTheUsersFolders) {
    const QString userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QString treeRoot;
    {
        const TempTree tree;
        treeRoot = tree.root();
    }
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        SCOPED_TRACE(format);
        QSettings settings(format, QSettings::UserScope, QStringLiteral("QtProject"));
        const QString file = settings.fileName();
        // Fatal: a write that would land in the user's folder is never made.
        ASSERT_FALSE(file.startsWith(userConfig + QLatin1Char('/'))) << file.toStdString();
        ASSERT_FALSE(file.startsWith(treeRoot + QLatin1Char('/'))) << file.toStdString();
        settings.setValue(QStringLiteral("written"), true);
        settings.sync();
        EXPECT_EQ(settings.status(), QSettings::NoError);
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        settings.remove(QStringLiteral("written"));
    }
}

} // namespace
