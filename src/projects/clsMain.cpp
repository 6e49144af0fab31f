#include "projects/clsMain.h"

#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"
#include "platform/vb/VbError.h"
#include "projects/MainWindowHost.h"
#include "projects/clsProject.h"

namespace {
const QString kSeparator = QStringLiteral("#|#");
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

clsMain::clsMain() : m_IDNames(std::make_shared<IDNameCollection>()) {
    // Without a working folder there is no list file, rather than one in the current directory.
    if (!g_sWorkingFolder.isEmpty())
        m_ListFile = paths::join(g_sWorkingFolder, QStringLiteral("project.dat"));
}

std::shared_ptr<clsMain> clsMain::New() {
    std::shared_ptr<clsMain> main(new clsMain());
    if (MainWindowHost* host = mainWindowHost())
        host->create(main);
    return main;
}

void clsMain::setIDNames(IDNameCollectionPtr names) {
    m_IDNames = names ? std::move(names) : std::make_shared<IDNameCollection>();
}

void clsMain::Display() {
    if (MainWindowHost* host = mainWindowHost())
        host->load();
}

void clsMain::loadProjects() {
    m_IDNames = std::make_shared<IDNameCollection>();
    if (!paths::fileExists(m_ListFile))
        return;
    try {
        const auto text = fileio::readTextFile(m_ListFile);
        if (!text)
            throw vb::VbError(vb::ErrPathAccess);
        for (QString line : text->split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line.isEmpty())
                continue;
            const QStringList fields = line.split(kSeparator);
            if (fields.size() != 2)
                continue;
            const QString& name = fields[0];
            const QString& id = fields[1];
            // The ID names the project's folder: anything but 32 hexadecimal digits could leave it.
            if (!clsProject::IsValidProjectID(id)) {
                modCommon::WriteLog(QStringLiteral("clsMain_loadProjects_Error: project '") + name +
                                    QStringLiteral("' skipped, its ID is not 32 hexadecimal digits"));
                continue;
            }
            if (m_IDNames->Contains(name))
                continue; // the first entry wins
            m_IDNames->Add(std::make_shared<clsIDName>(id, name), name);
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsMain_loadProjects_Error: ") + vb::describe(e));
    }
}

bool clsMain::SaveProject() {
    try {
        QString text;
        for (const IDNamePtr& entry : *m_IDNames)
            if (entry)
                text += entry->Name() + kSeparator + entry->ID() + kCrLf;
        if (!fileio::writeTextFileAtomic(m_ListFile, text + kCrLf))
            throw vb::VbError(vb::ErrPathAccess);
        return true;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("SaveProject_Error: ") + vb::describe(e));
        return false;
    }
}

void clsMain::ChangeProjectName(const QString& oldName, const QString& newName) {
    const int position = m_IDNames->IndexOf(oldName);
    if (position == 0 || oldName.isEmpty())
        return;
    // A name another project has (in any case) would be lost or would replace that project; the
    // project's own name in other letter case is free.
    if (newName.isEmpty() || (m_IDNames->Contains(newName) && m_IDNames->IndexOf(newName) != position))
        return;
    const IDNamePtr old = m_IDNames->Item(position);
    auto renamed = std::make_shared<clsIDName>(old ? old->ID() : QString(), newName);
    // The old key goes first: a change of letter case alone keeps the same key.
    m_IDNames->Remove(position);
    if (position <= m_IDNames->Count())
        m_IDNames->AddBefore(renamed, position, newName);
    else
        m_IDNames->Add(renamed, newName);
}
