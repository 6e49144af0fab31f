#include "projectdialogs/ProjectWindows.h"

#include "projectdialogs/frmProject.h"
#include "projects/WindowHooks.h"

void installProjectWindows() {
    // A new project is one without an ID yet (it gets one on OK), so `isNew`
    // needs no handling.
    windowHooks().EditProject = [](QWidget* parent, const ProjectPtr& project, bool /*isNew*/,
                                   const MainPtr& projectList) {
        if (!project)
            return false;
        frmProject editor(parent);
        editor.setProject(project);
        editor.setMain(projectList);
        editor.exec();
        return !editor.Cancelled();
    };
}
