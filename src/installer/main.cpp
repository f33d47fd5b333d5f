// The installer's entry point: seeds the generator that names its temporary
// folders, then hands over to the application main, which loads
// "installer.ui" from the bundle's Resources folder and runs the wizard.
//
// Built for a bundle that fixes its own all-users Library folder
// (ZV_BUNDLE_ALL_USERS_LIBRARY), it installs for all users there instead of
// in the folder the installer library was built with.
#include "installer/MyUiLoader.h"
#include "platform/qt/ZvApplication.h"
#include "platform/random.h"
#ifdef ZV_BUNDLE_ALL_USERS_LIBRARY
#include "installer/MyAllUsersLibrary.h"
#include "installer/MyInstallerWindow.h"
#endif

int main(int argc, char* argv[]) {
    SeedRandomFromSystem();
#ifdef ZV_BUNDLE_ALL_USERS_LIBRARY
    MyInstallerWindow::SetAllUsersLibraryFolder(s_AllUsersLibraryFolder);
#endif
    return ZvApplication::Main(argc, argv, QStringLiteral("installer.ui"), &MyUiLoader::LoadFile);
}
