#pragma once

// Fills the window hooks of the news and support windows (news, suggestion, support,
// tell-a-friend, about) and adds their closing to the main window's unload. Called once by the
// program's entry.
void installNewsWindows();
