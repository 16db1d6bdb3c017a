#pragma once
// Main-window commands of workspace sharing, mailing, the bug report wizard,
// the environment options and the web-browser window, and the "Workgroup"
// task page.
#include <cstdint>
#include <string>

class QWidget;
class TMainForm;
struct TWorkspaceSharingHost;

void RegisterSharingCommands();
// The task page; registered after the main window's own pages.
void RegisterWorkgroupPage();

// The sharing server's port: 11200, moved by HALVERN_SHARING_PORT.
uint16_t SharingPort();
// The online feed's login (at most 100 characters), empty without a feed.
std::string SharingLogin(TMainForm& m);
// What the sharing dialog does in the main window: publishes the active
// workspace, opens a shared one in a new tab captioned with its name.
TWorkspaceSharingHost MainWindowSharingHost(TMainForm& m);
